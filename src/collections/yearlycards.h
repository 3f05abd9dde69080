#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collections/contactdates.h"
#include "core/date.h"
#include "core/liststore.h"
#include "core/textlist.h"

// Cards sent every year. A rule names its day and holds the card of its next time, which waits
// in the outbox as an ordinary line; once that line has left the outbox (sent, or deleted by the
// user) the card of the time after it is queued. The rules are a list of their own, one a line:
//
//   kind|value|name|card
//
//   公历|03/12||…       the Gregorian day (a 29 February falls on the 28th in common years)
//   农历|闰04/15||…     the lunar day, as a contact's date is written
//   节日|中秋节||…      a built-in festival
//   联系人|li@x.cn|生日|…  one of a contact's dates, by the address; the card goes to it
//
// where the card is the whole outbox line of the time queued (ten fields).
namespace velmora {

namespace yearlytext {
inline constexpr const char* kGregorian = "公历";
inline constexpr const char* kLunar = "农历";
inline constexpr const char* kFestival = "节日";
inline constexpr const char* kContact = "联系人";
inline constexpr const char* kTitle = "每年贺卡";
inline constexpr const char* kContactOnly = "”的贺卡只发给这位联系人，请删除其他收信人后再发送。";
inline constexpr const char* kStillQueued = "）的贺卡仍会发送；不需要的话，请在发件箱中删除它。";
inline constexpr const char* kHowToEnd = "。要结束它，请在“每年贺卡”中选择“结束每年发送”。";
inline constexpr const char* kRequeued =
    "每年贺卡的下一次已重新放入发件箱。要结束它们，请在“每年贺卡”中选择“结束每年发送”。";
}  // namespace yearlytext

struct YearlyRule {
    enum class Kind { Gregorian, Lunar, Festival, ContactDate };
    Kind kind = Kind::Gregorian;
    YearlyDate date;       // Gregorian, Lunar
    std::string festival;  // Festival
    std::string address;   // ContactDate
    std::string dateName;  // ContactDate: "生日"

    friend bool operator==(const YearlyRule&, const YearlyRule&) = default;
};

struct YearlyCard {
    YearlyRule rule;
    std::string card;  // the outbox line of the time queued

    friend bool operator==(const YearlyCard&, const YearlyCard&) = default;
};

std::string FormatYearlyCard(const YearlyCard& card);
// Nothing for a line that is not one.
std::optional<YearlyCard> ParseYearlyCard(std::string_view line);

// The rule's first day on or after `from`; nothing when it has none (a contact without that
// date, a day beyond the calendars).
std::optional<Date> RuleDayFrom(const YearlyRule& rule, const Date& from, const TextList& dates);

// In words, as the design dialog offers it and the list of yearly cards shows it: "每年3月12日",
// "每年农历八月十五", "每年中秋节", "每年li@x.cn的生日".
std::string RuleText(const YearlyRule& rule);

// The rules a card dated `day` may follow, in this order: that Gregorian day, that lunar day,
// each festival on it, and each of the recipients' dates on it.
std::vector<YearlyRule> RulesFor(const Date& day, const std::vector<std::string>& recipients,
                                 const TextList& dates);

// The card line with another date.
std::string Redated(std::string_view card, const Date& date);

// Whether the card of a rule still waits in the outbox, whole or with some of its recipients
// served.
bool CardWaits(const ListStore& store, const std::string& card);

// The next times to queue: for each rule whose card has left the outbox, the card again, dated
// the rule's first day after both the card's date and today (so a card whose day passed while
// the program was not running goes once, not once for every year missed), and the rule naming
// it, each pair in one change. A rule with no day to come is left as it is.
std::vector<ListChange> NextTimes(const ListStore& store, const Date& today);

// A rule's line as the list of yearly cards shows it: "每年中秋节　下一次
// 2027/09/15　主题　收件人".
std::string YearlyCardLine(std::string_view line, const ListStore& store);

}  // namespace velmora
