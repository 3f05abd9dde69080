#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/textlist.h"

// The days that matter in the coming days, for the reminders: the festivals and the address
// book's dates, each with whether a card is already queued for it.
namespace velmora {

struct Reminder {
    Date date;
    std::string name;      // "中秋节", "老李的生日"
    std::string occasion;  // "中秋节", "生日": what a greeting is for
    std::string address;   // the contact's, empty for a festival
    std::string nickname;  // the contact's, empty for a festival
    int daysAway = 0;
    // An outbox card is dated that day: for a contact's date, one to its address.
    bool queued = false;

    friend bool operator==(const Reminder&, const Reminder&) = default;
};

// From today for the given number of days (today included), in date order: within a day the
// festivals first, then the contacts' dates in the address book's order.
std::vector<Reminder> UpcomingReminders(const Date& today, int days, const TextList& contacts,
                                        const TextList& dates, const TextList& outbox);

// The reminders to raise now: those within `lead` days without a card, unless they were raised
// today already (`lastRaised`, the day they last were). Nothing when there is none.
std::vector<Reminder> RemindersToRaise(const std::vector<Reminder>& upcoming, int lead,
                                       const Date& today, const std::optional<Date>& lastRaised);

// A reminder as the "近期日子" list shows it: "9月25日 农历八月十五 还有5天 中秋节 已有贺卡".
std::string ReminderLine(const Reminder& reminder);

// The words of a raised reminder: "3天后是老李的生日（11月29日），还没有为它准备贺卡。"
std::string ReminderText(const Reminder& reminder);

}  // namespace velmora
