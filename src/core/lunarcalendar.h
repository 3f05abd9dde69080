#pragma once

#include <optional>
#include <string>

#include "core/date.h"

namespace velmora {

// A day of the Chinese lunar calendar. The year is the Gregorian year in which its first month
// begins; a leap month follows the ordinary month of the same number.
struct LunarDate {
    int year = 2000;
    int month = 1;  // 1 to 12
    bool leap = false;
    int day = 1;  // 1 to 30

    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The lunar years the calendar knows: every Gregorian day of 1901 to 2100 lies in one.
inline constexpr int kFirstLunarYear = 1900;
inline constexpr int kLastLunarYear = 2100;

// The lunar date of a Gregorian day; nothing outside the known years.
std::optional<LunarDate> ToLunar(const Date& date);
// The Gregorian day of a lunar date; nothing when that year has no such month or day.
std::optional<Date> FromLunar(const LunarDate& date);

// The month's length (29 or 30), or 0 when the year has no such month.
int LunarMonthDays(int year, int month, bool leap);
// The leap month of a lunar year, 0 when it has none (or the year is not known).
int LeapMonth(int year);
// The day in April of 清明 (the sun at 15 degrees, in China's time) of a Gregorian year
// between 1900 and 2100; 0 outside them.
int QingmingDay(int year);

// "正月", "二月" … "十一月", "腊月", with "闰" before a leap month.
std::string LunarMonthName(int month, bool leap);
// "初一" … "初十", "十一" … "二十", "廿一" … "廿九", "三十".
std::string LunarDayName(int day);
// "农历十一月初五", "农历闰四月廿三".
std::string LunarDateText(const LunarDate& date);

}  // namespace velmora
