/*
 * Tests the contact-dates text formats and the operations built on them. It covers single yearly
 * dates in the Gregorian and lunar calendars, read and written back. It covers contact-date lines
 * of the form "address|name|date" and a block of typed dates for one address. It also covers the
 * list changes that replace one address's dates, and the next upcoming date per address.
 * Operations that edit a TextList return ListChange values, and the test applies them with
 * ApplyChange before checking the list.
 */
#include "collections/contactdates.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using Calendar = YearlyDate::Calendar;

// Takes the vector by value and returns it sorted, so tests can compare list contents without
// depending on the order a TextList keeps.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each text is parsed, checked field by field, then formatted and parsed again. A year of 0 stands
// for a date written without a year, as "3/12" and "农历08/15" show.
TEST(ContactDates, DatesAreReadOnlyWhereACalendarHasThem) {
    const struct {
        const char* text;
        Calendar calendar;
        int year, month, day;
        bool leap;
    } valid[] = {
        {"1985/03/12", Calendar::Gregorian, 1985, 3, 12, false},
        {"3/12", Calendar::Gregorian, 0, 3, 12, false},
        // Without a year 29 February may be a birthday; with one, only in a leap year.
        {"02/29", Calendar::Gregorian, 0, 2, 29, false},
        {"2000/02/29", Calendar::Gregorian, 2000, 2, 29, false},
        {"农历08/15", Calendar::Lunar, 0, 8, 15, false},
        {"农历闰04/15", Calendar::Lunar, 0, 4, 15, true},
        // 2020 had a leap fourth month, 2021 none; 2021's twelfth month had 29 days.
        {"农历2020/闰04/15", Calendar::Lunar, 2020, 4, 15, true},
        {"农历2021/12/29", Calendar::Lunar, 2021, 12, 29, false},
        {"农历12/30", Calendar::Lunar, 0, 12, 30, false},
    };
    for (const auto& c : valid) {
        const auto parsed = ParseYearlyDate(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->date, (YearlyDate{c.calendar, c.month, c.day, c.leap})) << c.text;
        EXPECT_EQ(parsed->year, c.year) << c.text;
        // Written back and read again, the same day.
        const auto again = ParseYearlyDate(FormatYearlyDate(parsed->date, parsed->year));
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(again->date, parsed->date) << c.text;
        EXPECT_EQ(again->year, parsed->year) << c.text;
    }
    // Refused texts include impossible days and months, a leap month or a thirtieth day in a 2021
    // lunar month that lacks it, and a lunar year of 2200. They also include a leap mark without
    // "农历", a fourth part, dashes instead of slashes, empty text, bare separators and letters.
    for (const char* invalid :
         {"1985/02/29", "04/31", "13/01", "00/10", "农历2021/闰04/15", "农历2021/12/30",
          "农历2200/01/01", "闰04/15" /* a leap month is lunar only */, "1985/03/12/1",
          "1985-03-12", "", "/", "x/y", "农历08/31"})
        EXPECT_FALSE(ParseYearlyDate(invalid)) << invalid;
    // Month and day are padded to two digits and the leap mark stands before the month, so month 4
    // and day 5 with leap set in 2020 give "农历2020/闰04/05".
    EXPECT_EQ(FormatYearlyDate({Calendar::Lunar, 4, 5, true}, 2020), "农历2020/闰04/05");
}

TEST(ContactDates, LinesKeepAddressNameAndDate) {
    // A year of 0 makes the date part carry no year, so the line ends "农历08/15". The address keeps
    // its case through formatting and parsing.
    const ContactDate date{"Li@Example.com", "结婚纪念日", {Calendar::Lunar, 8, 15, false}, 0};
    EXPECT_EQ(FormatContactDate(date), "Li@Example.com|结婚纪念日|农历08/15");
    EXPECT_EQ(ParseContactDate(FormatContactDate(date)), date);
    // Refused lines have a missing date, an empty address, an empty name, an impossible month, a
    // fourth part or no bars at all.
    for (const char* damaged : {"li@example.com|生日", "|生日|03/12", "li@example.com||03/12",
                                "li@example.com|生日|13/12", "li@example.com|a|b|03/12", "no bars"})
        EXPECT_FALSE(ParseContactDate(damaged)) << damaged;
}

TEST(ContactDates, TypedDatesAreReadLineByLine) {
    std::string error;
    const auto dates = ParseDatesText(
        "生日 1985/03/12\r\n\n  结婚纪念日\u3000农历 08/15  \n03/08\n生日 1985/03/12\n",
        " li@x.cn ", error);
    ASSERT_TRUE(dates) << error;
    const std::vector<ContactDate> expected = {
        {"li@x.cn", "生日", {Calendar::Gregorian, 3, 12, false}, 1985},
        {"li@x.cn", "结婚纪念日", {Calendar::Lunar, 8, 15, false}, 0},
        // A date alone is a birthday; the same date twice is kept once.
        {"li@x.cn", "生日", {Calendar::Gregorian, 3, 8, false}, 0},
    };
    EXPECT_EQ(*dates, expected);
    // DatesText writes one "name date" per line joined by "\n" with no final line break. The
    // yearless date that was typed alone comes back under its name "生日".
    EXPECT_EQ(DatesText(expected), "生日 1985/03/12\n结婚纪念日 农历08/15\n生日 03/08");

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"生日 1985/02/29", "第1行的日期“1985/02/29”不是一个日子"},
        {"\n生日 03/12\n纪念日 明天", "第3行的日期“明天”不是一个日子"},
        {"a|b 03/12", "第1行的名称中不能含有“|”"},
    };
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(ParseDatesText(c.text, "li@x.cn", error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(ContactDates, ReplacingTouchesOneAddressWhateverItsCase) {
    TextList list{TextList::Order::Sorted};
    // The address appears once in upper case and once in lower case, and the damaged line must
    // survive the replacement untouched.
    list.AddAll({"ann@x.cn|生日|03/12", "LI@x.cn|生日|1985/03/12", "li@x.cn|纪念日|农历08/15",
                 "damaged line"});
    const std::vector<ContactDate> wanted = {
        {"li@x.cn", "纪念日", {Calendar::Lunar, 8, 15, false}, 0},
        {"li@x.cn", "生日", {Calendar::Gregorian, 3, 13, false}, 1985},
    };
    for (const ListChange& change : ReplaceDatesOf(list, " Li@X.cn", wanted))
        ApplyChange(list, change);
    EXPECT_EQ(Sorted(list.items()),
              Sorted({"ann@x.cn|生日|03/12", "damaged line", "li@x.cn|生日|1985/03/13",
                      "li@x.cn|纪念日|农历08/15"}));
    std::vector<std::string> kept;
    // DatesOf also matches the address regardless of case.
    for (const ContactDate& date : DatesOf(list, "LI@X.CN"))
        kept.push_back(FormatContactDate(date));
    EXPECT_EQ(Sorted(kept), Sorted({"li@x.cn|生日|1985/03/13", "li@x.cn|纪念日|农历08/15"}));
}

TEST(ContactDates, TheNextDateOfEachAddressAndWhetherAnAddressIsInUse) {
    TextList dates{TextList::Order::Sorted};
    dates.AddAll({"li@x.cn|生日|1985/03/12", "LI@x.cn|纪念日|农历08/15", "ann@x.cn|生日|09/25",
                  "nobody@x.cn|生日|09/26"});
    const Date today{2026, 9, 20};
    const auto next = NextDates(dates, today);
    // 农历八月十五 of 2026 is 25 September, before the birthday in March.
    ASSERT_TRUE(next.count("li@x.cn"));
    EXPECT_EQ(next.at("li@x.cn"), (Occasion{{2026, 9, 25}, "纪念日"}));
    // The note counts days from today: 25 minus 20 gives "还有5天".
    EXPECT_EQ(NextDateNote(next.at("li@x.cn"), today), "纪念日 9月25日（还有5天）");
    EXPECT_EQ(NextDateNote({{2026, 9, 20}, "生日"}, today), "今天是生日");

    TextList contacts{TextList::Order::Sorted};
    contacts.AddAll({"老李|Li@X.cn", "|ann@x.cn"});
    EXPECT_TRUE(AddressInUse(contacts, " li@x.CN ", nullptr));
    EXPECT_FALSE(AddressInUse(contacts, "li@x.cn", &contacts[1]));
}

}  // namespace
}  // namespace velmora
