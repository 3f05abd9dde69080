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
        if (p == start || p - start > 4) return std::nullopt;
        std::from_chars(start, p, parts[i]);
    }
    if (p != end || parts[0] < kFirstCardYear || parts[0] > kLastCardYear) return std::nullopt;
    return Date{parts[0], parts[1], parts[2]};
}
}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
    const auto date = ReadDate(text);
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
