/*
 * Builds the reminders for a span of days from the festivals and the address book's dates, marks
 * which already have a card waiting in the outbox, and turns single reminders into list lines and
 * prompt text. UpcomingReminders first gathers outbox cards by day, then adds festivals, then each
 * dated contact joined to the address book by case-folded address. RemindersToRaise filters its
 * result, and ReminderLine and ReminderText format one entry each.
 */
#include "program/reminders.h"

#include <algorithm>
#include <map>
#include <set>

#include "collections/contactdates.h"
#include "collections/twopartentry.h"
#include "core/festivals.h"
#include "core/lunarcalendar.h"
#include "core/text.h"
#include "mail/cardrecord.h"

namespace velmora {

std::vector<Reminder> UpcomingReminders(const Date& today, int days, const TextList& contacts,
                                        const TextList& dates, const TextList& outbox) {
    // A span under one day would put `last` before today, so there are no reminders then.
    if (days < 1) return {};
    // The span counts today: 7 days from 20 September ends on 26 September.
    const Date last = AddDays(today, days - 1);
    const int first = DayNumber(today);

    // The cards waiting, by their day: the recipients of each, letters' case folded.
    std::map<Date, std::set<std::string>> cards;
    for (const std::string& line : outbox) {
        const CardRecord record = ParseCardRecord(line);
        const auto day = ParseDueDate(record.sendDate);
        // Cards with an unreadable date or a date outside the span are ignored, so the map only
        // holds days a reminder can fall on.
        if (!day || *day < today || last < *day) continue;
        auto& recipients = cards[*day];
        for (const std::string& recipient : SplitRecipients(record.recipients))
            recipients.insert(FoldAsciiCase(TrimSpaces(recipient)));
    }

    std::vector<Reminder> reminders;
    for (Occasion& festival : FestivalsBetween(today, last)) {
        Reminder reminder;
        reminder.date = festival.date;
        reminder.occasion = festival.name;
        reminder.name = std::move(festival.name);
        // A festival counts as covered by any card on its day, whoever the card is addressed to.
        reminder.queued = cards.count(festival.date) > 0;
        reminders.push_back(std::move(reminder));
    }

    // The first entry of an address names its contact.
    std::map<std::string, TwoPartEntry> named;
    for (const std::string& line : contacts) {
        TwoPartEntry contact = SplitTwoPartEntry(line);
        contact.address = TrimSpaces(contact.address);
        contact.name = TrimSpaces(contact.name);
        // emplace keeps the first entry when two lines fold to the same address, so a later
        // duplicate cannot rename the contact.
        named.emplace(FoldAsciiCase(contact.address), std::move(contact));
    }
    for (const std::string& line : dates) {
        const auto date = ParseContactDate(line);
        if (!date) continue;
        const std::string key = FoldAsciiCase(date->address);
        const auto contact = named.find(key);
        // A date line that cannot be parsed, or whose address is not in the book, gives no
        // reminder.
        if (contact == named.end()) continue;
        // A contact without a name is called by its address in the reminder's name.
        const std::string& who =
            contact->second.name.empty() ? contact->second.address : contact->second.name;
        std::vector<Occasion> days;
        AddOccurrences(date->date, date->name, today, last, days);
        for (const Occasion& day : days) {
            const auto card = cards.find(day.date);
            // A contact's date is queued only when a card that day goes to this contact's folded
            // address. The fields follow Reminder's order, and daysAway is filled in after
            // sorting.
            reminders.push_back({day.date, who + "的" + date->name, date->name,
                                 contact->second.address, contact->second.name, 0,
                                 card != cards.end() && card->second.count(key) > 0});
        }
    }
    // stable_sort keeps equal dates in insertion order, which puts festivals ahead of contacts'
    // dates within a day.
    std::stable_sort(reminders.begin(), reminders.end(),
                     [](const Reminder& a, const Reminder& b) { return a.date < b.date; });
    for (Reminder& reminder : reminders) reminder.daysAway = DayNumber(reminder.date) - first;
    return reminders;
}

std::vector<Reminder> RemindersToRaise(const std::vector<Reminder>& upcoming, int lead,
                                       const Date& today, const std::optional<Date>& lastRaised) {
    // A missing lastRaised never equals today, so the first check of a run always filters.
    if (lastRaised == today) return {};
    std::vector<Reminder> raise;
    std::copy_if(upcoming.begin(), upcoming.end(), std::back_inserter(raise),
                 [lead](const Reminder& r) { return !r.queued && r.daysAway <= lead; });
    return raise;
}

std::string ReminderLine(const Reminder& reminder) {
    // A day the lunar conversion cannot place just loses the lunar part of its line.
    const auto lunar = ToLunar(reminder.date);
    std::string line =
        std::to_string(reminder.date.month) + "月" + std::to_string(reminder.date.day) + "日 " +
        (lunar ? LunarDateText(*lunar) + " " : std::string()) +
        (reminder.daysAway == 0 ? std::string("今天")
                                : "还有" + std::to_string(reminder.daysAway) + "天") +
        " " + reminder.name;
    return reminder.queued ? line + " 已有贺卡" : line;
}

std::string ReminderText(const Reminder& reminder) {
    std::string text = reminder.daysAway == 0
                           ? "今天是" + reminder.name
                           : std::to_string(reminder.daysAway) + "天后是" + reminder.name + "（" +
                                 std::to_string(reminder.date.month) + "月" +
                                 std::to_string(reminder.date.day) + "日）";
    return text + (reminder.queued ? "，贺卡已在发件箱中。" : "，还没有为它准备贺卡。");
}

}  // namespace velmora
