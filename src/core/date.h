#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A calendar day; records store it as "yyyy/mm/dd".
struct Date {
    int year = 1970;
    int month = 1;
    int day = 1;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// The years a card's date may name: a year the clock can reach, written in four digits.
inline constexpr int kFirstCardYear = 1970;
inline constexpr int kLastCardYear = 9999;

// "yyyy/mm/dd" with four-digit year and two-digit month and day.
std::string FormatDate(const Date& date);

// Reads "yyyy/m/d" (one or more digits each, "/" between). Gives nothing for anything else, for
// a year outside kFirstCardYear..kLastCardYear, or for a day that does not exist in that month.
std::optional<Date> ParseDate(std::string_view text);

// A card's sending date as a file may hold it: a day past the end of its month (2026/02/30,
// queued by an older version) counts as the month's last day, so the card is still sent.
std::optional<Date> ParseDueDate(std::string_view text);

// Days in a month of a year of the Gregorian calendar.
int DaysInMonth(int year, int month);

// Days since 1970/01/01 (day 0, a Thursday), and back; the calendars count days with it.
int DayNumber(const Date& date);
Date DateOfDayNumber(int days);
// 0 for Sunday to 6 for Saturday.
int Weekday(const Date& date);
// The day a number of days later (or earlier).
inline Date AddDays(const Date& date, int days) { return DateOfDayNumber(DayNumber(date) + days); }

}  // namespace velmora
