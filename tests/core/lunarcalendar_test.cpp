// The Chinese lunar calendar against the published one, the festivals and the yearly dates.
#include "core/lunarcalendar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/festivals.h"

namespace velmora {
namespace {

std::string Text(const Date& date) { return FormatDate(date); }

struct PublishedMonth {
    int year;
    int month;
    bool leap;
    int length;
    Date first;
};

// tests/core/data/lunar_published.txt read as it is printed: months 1 to 12 in bits 15 to 4,
// the leap month in bits 3 to 0 and its length in bit 16, from 1900/01/31 on.
std::vector<PublishedMonth> ReadPublished() {
    std::ifstream file(VELMORA_TESTS_DIR "/core/data/lunar_published.txt");
    std::vector<PublishedMonth> months;
    int day = DayNumber(Date{1900, 1, 31});
    int year = 1900;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const unsigned bits = std::stoul(word, nullptr, 16);
            const int leap = static_cast<int>(bits & 0xF);
            for (int month = 1; month <= 12; ++month) {
                for (bool isLeap : {false, true}) {
                    if (isLeap && month != leap) continue;
                    const unsigned bit = isLeap ? 0x10000u : 0x10000u >> month;
                    const int length = bits & bit ? 30 : 29;
                    months.push_back({year, month, isLeap, length, DateOfDayNumber(day)});
                    day += length;
                }
            }
            ++year;
        }
    }
    return months;
}

TEST(LunarCalendar, EveryDayAgreesWithThePublishedCalendar) {
    const auto months = ReadPublished();
    ASSERT_EQ(months.back().year, 2100);
    int checked = 0;
    for (const auto& month : months) {
        SCOPED_TRACE(std::to_string(month.year) + " " + LunarMonthName(month.month, month.leap));
        EXPECT_EQ(LunarMonthDays(month.year, month.month, month.leap), month.length);
        if (month.leap) {
            EXPECT_EQ(LeapMonth(month.year), month.month);
        }
        const int first = DayNumber(month.first);
        for (int day = 1; day <= month.length; ++day) {
            const LunarDate lunar{month.year, month.month, month.leap, day};
            const Date date = DateOfDayNumber(first + day - 1);
            const auto back = ToLunar(date);
            ASSERT_TRUE(back) << Text(date);
            EXPECT_EQ(*back, lunar) << Text(date);
            EXPECT_EQ(FromLunar(lunar), date);
            ++checked;
        }
        EXPECT_FALSE(FromLunar({month.year, month.month, month.leap, month.length + 1}));
    }
    // Every Gregorian day of 1901 to 2100 was among them.
    EXPECT_LE(months.front().first, (Date{1901, 1, 1}));
    EXPECT_GE(checked, DayNumber(Date{2101, 1, 1}) - DayNumber(Date{1901, 1, 1}));
}

TEST(LunarCalendar, NoDayOutsideTheKnownYearsOrMonths) {
    EXPECT_FALSE(ToLunar(Date{1900, 1, 30}));
    EXPECT_FALSE(ToLunar(Date{2101, 1, 29}));
    EXPECT_TRUE(ToLunar(Date{2101, 1, 28}));
    EXPECT_FALSE(FromLunar({1899, 1, false, 1}));
    EXPECT_FALSE(FromLunar({2101, 1, false, 1}));
    EXPECT_FALSE(FromLunar({2023, 3, true, 1}));  // 2023 has 闰二月, not 闰三月
    EXPECT_FALSE(FromLunar({2023, 13, false, 1}));
    EXPECT_FALSE(FromLunar({2023, 1, false, 0}));
    EXPECT_EQ(FromLunar({2023, 2, true, 1}), (Date{2023, 3, 22}));
}

TEST(LunarCalendar, ChineseText) {
    const struct {
        LunarDate date;
        const char* text;
    } cases[] = {
        {{2024, 11, false, 5}, "农历十一月初五"}, {{2020, 4, true, 1}, "农历闰四月初一"},
        {{2024, 1, false, 10}, "农历正月初十"},   {{2024, 12, false, 23}, "农历腊月廿三"},
        {{2024, 10, false, 30}, "农历十月三十"},  {{2024, 2, false, 20}, "农历二月二十"},
        {{2024, 8, false, 15}, "农历八月十五"},   {{2024, 9, false, 21}, "农历九月廿一"},
    };
    for (const auto& c : cases) EXPECT_EQ(LunarDateText(c.date), c.text);
    EXPECT_EQ(LunarMonthName(0, false), "");
    EXPECT_EQ(LunarDayName(31), "");
    EXPECT_EQ(LunarDateText(*ToLunar(Date{2024, 12, 5})), "农历十一月初五");
}

// The published dates from 2020 to 2040: 春节 元宵节 清明节 母亲节 端午节 父亲节 七夕 中秋节
// 重阳节 感恩节, then 腊八节, 小年 and 除夕 of the lunar year before (they fall in January or
// February, or at the end of December of the year before).
const struct {
    int year;
    const char* days;
    const char* yearEnd;
} kPublishedFestivals[] = {
    {2020, "01/25 02/08 04/04 05/10 06/25 06/21 08/25 10/01 10/25 11/26",
     "2020/01/02 2020/01/17 2020/01/24"},
    {2021, "02/12 02/26 04/04 05/09 06/14 06/20 08/14 09/21 10/14 11/25",
     "2021/01/20 2021/02/04 2021/02/11"},
    {2022, "02/01 02/15 04/05 05/08 06/03 06/19 08/04 09/10 10/04 11/24",
     "2022/01/10 2022/01/25 2022/01/31"},
    {2023, "01/22 02/05 04/05 05/14 06/22 06/18 08/22 09/29 10/23 11/23",
     "2022/12/30 2023/01/14 2023/01/21"},
    {2024, "02/10 02/24 04/04 05/12 06/10 06/16 08/10 09/17 10/11 11/28",
     "2024/01/18 2024/02/02 2024/02/09"},
    {2025, "01/29 02/12 04/04 05/11 05/31 06/15 08/29 10/06 10/29 11/27",
     "2025/01/07 2025/01/22 2025/01/28"},
    {2026, "02/17 03/03 04/05 05/10 06/19 06/21 08/19 09/25 10/18 11/26",
     "2026/01/26 2026/02/10 2026/02/16"},
    {2027, "02/06 02/20 04/05 05/09 06/09 06/20 08/08 09/15 10/08 11/25",
     "2027/01/15 2027/01/30 2027/02/05"},
    {2028, "01/26 02/09 04/04 05/14 05/28 06/18 08/26 10/03 10/26 11/23",
     "2028/01/04 2028/01/19 2028/01/25"},
    {2029, "02/13 02/27 04/04 05/13 06/16 06/17 08/16 09/22 10/16 11/22",
     "2029/01/22 2029/02/06 2029/02/12"},
    {2030, "02/03 02/17 04/05 05/12 06/05 06/16 08/05 09/12 10/05 11/28",
     "2030/01/11 2030/01/26 2030/02/02"},
    {2031, "01/23 02/06 04/05 05/11 06/24 06/15 08/24 10/01 10/24 11/27",
     "2031/01/01 2031/01/16 2031/01/22"},
    {2032, "02/11 02/25 04/04 05/09 06/12 06/20 08/12 09/19 10/12 11/25",
     "2032/01/20 2032/02/04 2032/02/10"},
    {2033, "01/31 02/14 04/04 05/08 06/01 06/19 08/01 09/08 10/01 11/24",
     "2033/01/08 2033/01/23 2033/01/30"},
    {2034, "02/19 03/05 04/05 05/14 06/20 06/18 08/20 09/27 10/20 11/23",
     "2034/01/27 2034/02/11 2034/02/18"},
    {2035, "02/08 02/22 04/05 05/13 06/10 06/17 08/10 09/16 10/09 11/22",
     "2035/01/16 2035/01/31 2035/02/07"},
    {2036, "01/28 02/11 04/04 05/11 05/30 06/15 08/28 10/04 10/27 11/27",
     "2036/01/05 2036/01/20 2036/01/27"},
    {2037, "02/15 03/01 04/04 05/10 06/18 06/21 08/17 09/24 10/17 11/26",
     "2037/01/23 2037/02/07 2037/02/14"},
    {2038, "02/04 02/18 04/05 05/09 06/07 06/20 08/07 09/13 10/07 11/25",
     "2038/01/12 2038/01/27 2038/02/03"},
    {2039, "01/24 02/07 04/05 05/08 05/27 06/19 08/26 10/02 10/26 11/24",
     "2039/01/02 2039/01/17 2039/01/23"},
    {2040, "02/12 02/26 04/04 05/13 06/14 06/17 08/14 09/20 10/14 11/22",
     "2040/01/21 2040/02/05 2040/02/11"},
};

TEST(Festivals, EachYearFrom2020To2040AsPublished) {
    const char* moving[] = {"春节",   "元宵节", "清明节", "母亲节", "端午节",
                            "父亲节", "七夕",   "中秋节", "重阳节", "感恩节"};
    const char* yearEnd[] = {"腊八节", "小年", "除夕"};
    const std::pair<const char*, const char*> fixed[] = {
        {"元旦", "01/01"},   {"情人节", "02/14"}, {"妇女节", "03/08"}, {"劳动节", "05/01"},
        {"儿童节", "06/01"}, {"教师节", "09/10"}, {"国庆节", "10/01"}, {"圣诞节", "12/25"}};
    // Gregorian year -> every festival in it, "yyyy/mm/dd name".
    std::map<int, std::multiset<std::string>> expected;
    for (const auto& row : kPublishedFestivals) {
        const std::string year = std::to_string(row.year);
        std::istringstream days(row.days);
        std::string day;
        for (const char* name : moving) {
            ASSERT_TRUE(days >> day);
            expected[row.year].insert(year + "/" + day + " " + name);
        }
        for (const auto& [name, date] : fixed)
            expected[row.year].insert(year + "/" + date + " " + name);
        std::istringstream ends(row.yearEnd);
        for (const char* name : yearEnd) {
            ASSERT_TRUE(ends >> day);
            expected[std::stoi(day.substr(0, 4))].insert(day + " " + name);
        }
    }
    for (int year = 2020; year <= 2040; ++year) {
        std::multiset<std::string> found;
        for (const auto& festival : FestivalsBetween(Date{year, 1, 1}, Date{year, 12, 31})) {
            found.insert(FormatDate(festival.date) + " " + festival.name);
        }
        // Lunar 2040's 腊八节 and 小年 would fall in 2041 and are not in the table's rows.
        EXPECT_EQ(found, expected[year]) << year;
    }
}

TEST(Festivals, OnADayAndAcrossTheYearsEnd) {
    EXPECT_EQ(FestivalsOn(Date{2024, 9, 17}), "中秋节");
    EXPECT_EQ(FestivalsOn(Date{2024, 9, 18}), "");
    // 2020: 中秋节 and 国庆节 on one day, in the list's order.
    EXPECT_EQ(FestivalsOn(Date{2020, 10, 1}), "中秋节、国庆节");
    const auto turn = FestivalsBetween(Date{2022, 12, 25}, Date{2023, 1, 22});
    std::vector<std::string> names;
    for (const auto& f : turn) names.push_back(FormatDate(f.date) + " " + f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"2022/12/25 圣诞节", "2022/12/30 腊八节", "2023/01/01 元旦",
                                        "2023/01/14 小年", "2023/01/21 除夕", "2023/01/22 春节"}));
    // 除夕 on the 29th when the twelfth month is short (lunar 2024: 2025/01/28).
    EXPECT_EQ(ToLunar(Date{2025, 1, 28})->day, 29);
    EXPECT_EQ(FestivalsOn(Date{2025, 1, 28}), "除夕");
    EXPECT_EQ(FestivalsOn(Date{2024, 2, 9}), "除夕");
    EXPECT_EQ(ToLunar(Date{2024, 2, 9})->day, 30);
}

TEST(YearlyDate, FallsByTheRule) {
    using C = YearlyDate::Calendar;
    const struct {
        YearlyDate date;
        Date from;
        const char* next;
    } cases[] = {
        // Gregorian: this year's day when it is still to come (today counts), else next year's.
        {{C::Gregorian, 5, 20, false}, {2024, 5, 20}, "2024/05/20"},
        {{C::Gregorian, 5, 20, false}, {2024, 5, 21}, "2025/05/20"},
        {{C::Gregorian, 1, 1, false}, {2024, 12, 31}, "2025/01/01"},
        // 29 February: the 28th in common years, the 29th in leap years.
        {{C::Gregorian, 2, 29, false}, {2025, 1, 1}, "2025/02/28"},
        {{C::Gregorian, 2, 29, false}, {2027, 3, 1}, "2028/02/29"},
        {{C::Gregorian, 2, 29, false}, {2100, 1, 1}, "2100/02/28"},
        // Lunar: 八月十五 of 2024 and 2025.
        {{C::Lunar, 8, 15, false}, {2024, 1, 1}, "2024/09/17"},
        {{C::Lunar, 8, 15, false}, {2024, 9, 18}, "2025/10/06"},
        // A lunar date early in the year, still to come in the lunar year before.
        {{C::Lunar, 12, 20, false}, {2025, 1, 2}, "2025/01/19"},
        // The 30th of a month of 29 days is its 29th: 腊月 of lunar 2024 has 29 days.
        {{C::Lunar, 12, 30, false}, {2025, 1, 1}, "2025/01/28"},
        {{C::Lunar, 12, 30, false}, {2024, 1, 1}, "2024/02/09"},
        // Born in 闰二月 (2023): kept in 二月 in years without it, in 闰二月 in a year with it.
        {{C::Lunar, 2, 10, true}, {2023, 3, 1}, "2023/03/31"},
        {{C::Lunar, 2, 10, true}, {2023, 4, 1}, "2024/03/19"},
        {{C::Lunar, 2, 10, true}, {2025, 1, 1}, "2025/03/09"},
        // A leap month of 29 days this year and a 30th asked for.
        {{C::Lunar, 6, 30, true}, {2025, 7, 1}, "2025/08/22"},
    };
    for (const auto& c : cases) {
        const auto next = NextOccurrence(c.date, c.from);
        ASSERT_TRUE(next) << FormatDate(c.from);
        EXPECT_EQ(FormatDate(*next), c.next) << FormatDate(c.from);
    }
    EXPECT_FALSE(NextOccurrence({C::Lunar, 13, 1, false}, Date{2024, 1, 1}));
    EXPECT_FALSE(NextOccurrence({C::Lunar, 1, 31, false}, Date{2024, 1, 1}));
    EXPECT_FALSE(NextOccurrence({C::Gregorian, 4, 32, false}, Date{2024, 1, 1}));
    EXPECT_FALSE(NextOccurrence({C::Lunar, 1, 1, false}, Date{2101, 2, 1}));
}

TEST(Upcoming, FestivalsAndNamedDatesInOrder) {
    using C = YearlyDate::Calendar;
    const std::vector<NamedYearlyDate> dates = {{"王芳生日", {C::Lunar, 8, 15, false}},
                                                {"结婚纪念日", {C::Gregorian, 9, 12, false}},
                                                {"李雷生日", {C::Gregorian, 9, 30, false}}};
    const auto upcoming = UpcomingOccasions(Date{2024, 9, 10}, 10, dates);
    std::vector<std::string> found;
    for (const auto& o : upcoming) found.push_back(FormatDate(o.date) + " " + o.name);
    EXPECT_EQ(found, (std::vector<std::string>{"2024/09/10 教师节", "2024/09/12 结婚纪念日",
                                               "2024/09/17 中秋节", "2024/09/17 王芳生日"}));
    EXPECT_TRUE(UpcomingOccasions(Date{2024, 9, 10}, 0, dates).empty());
}

}  // namespace
}  // namespace velmora
