/*
 * Converts between a Date and a count of days from 1970/01/01, on which weekdays and day sums
 * become plain integer arithmetic. It also reads "y/m/d" text with one shared reader, whose result
 * the strict parser and the lenient due-date parser then check differently.
 */
#include "core/date.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velmora {

std::string FormatDate(const Date& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", date.year, date.month, date.day);
    return buffer;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Years are counted from March so that the leap day ends a year, and eras of 400 years (146097
// days) repeat exactly. For 1970/01/01 this gives year 1969, era 4, yearOfEra 369, dayOfYear 306
// and dayOfEra 135080, and 4·146097 + 135080 − 719468 = 0.
int DayNumber(const Date& date) {
    const int month = date.month;
    const int year = date.year - (month <= 2 ? 1 : 0);
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Date DateOfDayNumber(int days) {
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = days - era * 146097;
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shifted = (5 * dayOfYear + 2) / 153;
    const int day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const int month = shifted < 10 ? shifted + 3 : shifted - 9;
    return Date{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The % can be negative before 1970, so 7 is added first, and 4 is added because day 0 is a
// Thursday. Day −1 gives (−1 + 7 + 4) % 7 = 3, a Wednesday.
int Weekday(const Date& date) { return ((DayNumber(date) % 7) + 7 + 4) % 7; }

namespace {
std::optional<Date> ReadDate(std::string_view text) {
    int parts[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '/') return std::nullopt;
            ++p;
        }
        const char* start = p;
        while (p != end && *p >= '0' && *p <= '9') ++p;
        // Allowing at most four digits per part keeps from_chars within int, so its result needs
        // no check.
        if (p == start || p - start > 4) return std::nullopt;
        std::from_chars(start, p, parts[i]);
    }
    // Month and day are left unchecked here; each caller applies its own rule.
    if (p != end || parts[0] < kFirstCardYear || parts[0] > kLastCardYear) return std::nullopt;
    return Date{parts[0], parts[1], parts[2]};
}
}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
    const auto date = ReadDate(text);
    // A month outside 1..12 gives DaysInMonth 0, so every day fails this test.
    if (!date || date->day < 1 || date->day > DaysInMonth(date->year, date->month))
        return std::nullopt;
    return date;
}

std::optional<Date> ParseDueDate(std::string_view text) {
    auto date = ReadDate(text);
    if (!date || date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31)
        return std::nullopt;
    date->day = std::min(date->day, DaysInMonth(date->year, date->month));
    return date;
}

}  // namespace velmora
