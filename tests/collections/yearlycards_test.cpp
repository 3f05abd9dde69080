/*
 * Tests yearly-card records, where a rule naming a recurring day is written as three fields in
 * front of a whole card line. The suite checks that formatting and parsing round-trip and that
 * malformed heads are refused. Each rule kind must find its next day on or after a date, reading
 * contact dates from a sorted list. A given day must offer the rules that fall on it.
 */
#include "collections/yearlycards.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = YearlyRule::Kind;
using Calendar = YearlyDate::Calendar;

// The date field of this card is what Redated replaces; the rule put in front of it is independent
// of it.
const std::string kCard =
    "2026/09/25|中秋快乐|li@x.cn;|小李|http://h/moon.swf|0|0|月圆<br>人圆|老张|0|";

// The test expects the default kind to format as 公历, so only the date is set.
YearlyRule Gregorian(int month, int day) {
    YearlyRule rule;
    rule.date = {Calendar::Gregorian, month, day, false};
    return rule;
}

// leap marks an intercalary month, which is written with 闰 before the month.
YearlyRule Lunar(int month, int day, bool leap = false) {
    YearlyRule rule;
    rule.kind = Kind::Lunar;
    rule.date = {Calendar::Lunar, month, day, leap};
    return rule;
}

YearlyRule Festival(const char* name) {
    YearlyRule rule;
    rule.kind = Kind::Festival;
    rule.festival = name;
    return rule;
}

YearlyRule ContactDateRule(const char* address, const char* name) {
    YearlyRule rule;
    rule.kind = Kind::ContactDate;
    rule.address = address;
    rule.dateName = name;
    return rule;
}

TEST(YearlyCards, LinesAreReadBackAsWrittenAndOthersRefused) {
    const struct {
        YearlyRule rule;
        const char* head;
    } rules[] = {
        {Gregorian(2, 29), "公历|02/29||"},
        {Lunar(4, 15, true), "农历|闰04/15||"},
        {Festival("中秋节"), "节日|中秋节||"},
        {ContactDateRule("li@x.cn", "结婚纪念日"), "联系人|li@x.cn|结婚纪念日|"},
    };
    for (const auto& c : rules) {
        // The head is simply prepended, and parsing must return an equal rule and the card
        // unchanged.
        const std::string line = FormatYearlyCard({c.rule, kCard});
        EXPECT_EQ(line, c.head + kCard);
        const auto parsed = ParseYearlyCard(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->rule, c.rule) << line;
        EXPECT_EQ(parsed->card, kCard) << line;
    }
    // The refused lines are an unknown kind, a date with a year, a day February never has, and a
    // thirteenth lunar month. Also refused are an empty festival, address or date name, and a card
    // that is cut short or missing.
    for (const std::string& line : {
             "每周|03/12||" + kCard,
             "公历|2026/03/12||" + kCard,  // a year: that is one card, not a rule
             "公历|02/30||" + kCard,
             "农历|13/01||" + kCard,
             "节日|||" + kCard,
             "联系人||生日|" + kCard,
             "联系人|li@x.cn||" + kCard,
             std::string("公历|03/12||2026/03/12|主题|li@x.cn;|"),  // the card is cut short
             std::string("公历|03/12"),
         })
        EXPECT_FALSE(ParseYearlyCard(line)) << line;
}

TEST(YearlyCards, EachKindOfRuleFindsItsNextDay) {
    TextList dates(TextList::Order::Sorted);
    // Each contact date is an address, a date name and a date. The date may be lunar (marked 农历)
    // and may carry a year.
    dates.Add("li@x.cn|生日|农历08/15");
    dates.Add("li@x.cn|结婚纪念日|2001/10/01");
    const struct {
        YearlyRule rule;
        Date from, expected;
    } cases[] = {
        {Gregorian(3, 12), {2026, 3, 12}, {2026, 3, 12}},
        {Gregorian(3, 12), {2026, 3, 13}, {2027, 3, 12}},
        // 29 February keeps to February in common years.
        {Gregorian(2, 29), {2026, 3, 8}, {2027, 2, 28}},
        {Gregorian(2, 29), {2027, 3, 1}, {2028, 2, 29}},
        // The twelfth month of the lunar year 2026 has 29 days: its "30th" is 除夕, 5 February.
        {Lunar(12, 30), {2026, 3, 8}, {2027, 2, 5}},
        {Lunar(8, 15), {2026, 9, 26}, {2027, 9, 15}},
        {Festival("中秋节"), {2026, 3, 8}, {2026, 9, 25}},
        {Festival("春节"), {2027, 2, 7}, {2028, 1, 26}},
        {Festival("母亲节"), {2027, 1, 1}, {2027, 5, 9}},
        {ContactDateRule("LI@x.cn", "生日"), {2026, 9, 26}, {2027, 9, 15}},
        {ContactDateRule("li@x.cn", "结婚纪念日"), {2026, 10, 2}, {2027, 10, 1}},
    };
    // A rule day equal to from is returned as is. A day already passed moves to the next year.
    for (const auto& c : cases)
        EXPECT_EQ(RuleDayFrom(c.rule, c.from, dates), c.expected)
            << RuleText(c.rule) << " from " << FormatDate(c.from);
    // A date the contact does not have, a festival not built in: no day.
    EXPECT_FALSE(RuleDayFrom(ContactDateRule("li@x.cn", "毕业纪念日"), {2026, 1, 1}, dates));
    EXPECT_FALSE(RuleDayFrom(ContactDateRule("wang@x.cn", "生日"), {2026, 1, 1}, dates));
    EXPECT_FALSE(RuleDayFrom(Festival("愚人节"), {2026, 1, 1}, dates));
}

TEST(YearlyCards, ADayOffersItsDaysFestivalsAndTheRecipientsDates) {
    TextList dates(TextList::Order::Sorted);
    dates.Add("li@x.cn|生日|农历1990/08/15");
    dates.Add("li@x.cn|结婚纪念日|06/01");
    dates.Add("wang@x.cn|生日|09/15");
    dates.Add("zhao@x.cn|生日|09/15");  // not a recipient
    const auto rules = RulesFor({2027, 9, 15}, {"Li@X.cn", "li@x.cn ", "wang@x.cn"}, dates);
    const std::vector<YearlyRule> expected = {
        Gregorian(9, 15),
        Lunar(8, 15),
        Festival("中秋节"),
        ContactDateRule("Li@X.cn", "生日"),
        ContactDateRule("wang@x.cn", "生日"),
    };
    EXPECT_EQ(rules, expected);
    // A lunar date of January belongs to the lunar year before.
    TextList newYear(TextList::Order::Sorted);
    newYear.Add("li@x.cn|生日|农历12/20");
    const auto january = RulesFor({2027, 1, 27}, {"li@x.cn"}, newYear);
    // No festival falls on this day, so only the Gregorian day, lunar 12/20 and the birthday
    // remain.
    ASSERT_EQ(january.size(), 3u);
    EXPECT_EQ(january[1], Lunar(12, 20));
    EXPECT_EQ(january[2], ContactDateRule("li@x.cn", "生日"));

    // Months and days of lunar rules are written in Chinese numerals, and contact rules use the
    // address as given.
    EXPECT_EQ(RuleText(Gregorian(3, 12)), "每年3月12日");
    EXPECT_EQ(RuleText(Lunar(4, 15, true)), "每年农历闰四月十五");
    EXPECT_EQ(RuleText(Festival("中秋节")), "每年中秋节");
    EXPECT_EQ(RuleText(ContactDateRule("li@x.cn", "生日")), "每年li@x.cn的生日");
    EXPECT_EQ(Redated(kCard, {2027, 9, 15}),
              "2027/09/15" + kCard.substr(std::string("2026/09/25").size()));
}

}  // namespace
}  // namespace velmora
