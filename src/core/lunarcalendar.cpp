/*
 * Converts between Gregorian days and Chinese lunar dates, and gives Chinese names for lunar
 * months and days. It uses one packed 32-bit word for each lunar year from kFirstLunarYear to
 * kLastLunarYear. Each word holds the month lengths in its low bits, the leap month in bits 13 to
 * 16, the new year's offset from 21 January in bits 17 to 21 and the Qingming offset in bits 22
 * and 23. NewYears turns the offsets into day numbers once, on first use, and ToLunar searches
 * them. FromLunar and LunarMonthDays go through MonthIndex, which maps a month number and leap
 * flag to that month's bit position.
 */
#include "core/lunarcalendar.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {

namespace {

// Indexed by year minus kFirstLunarYear; the static_assert below holds the included table to
// exactly one word per known year.
constexpr std::uint32_t kYears[] = {
#include "core/lunartable.inc"
};
constexpr int kYearCount = kLastLunarYear - kFirstLunarYear + 1;
static_assert(std::size(kYears) == kYearCount);

constexpr std::uint32_t Word(int year) { return kYears[year - kFirstLunarYear]; }
// Bits 13 to 16 give the number of the month that a leap month follows, or 0 for none.
constexpr int Leap(std::uint32_t word) { return static_cast<int>(word >> 13 & 0xF); }
constexpr int MonthCount(std::uint32_t word) { return Leap(word) ? 13 : 12; }
// When bit index of the word is set the month has 30 days, and when it is clear 29. The index
// counts months in order, leap month included.
constexpr int Length(std::uint32_t word, int index) { return word >> index & 1 ? 30 : 29; }
bool Known(int year) { return year >= kFirstLunarYear && year <= kLastLunarYear; }

// Day numbers of every lunar new year, and one past the last year's end.
const std::array<int, kYearCount + 1>& NewYears() {
    // Built once, on the first call, as a function-local static. The extra last entry bounds
    // ToLunar's search and marks the end of the last year.
    static const auto days = [] {
        std::array<int, kYearCount + 1> result{};
        for (int i = 0; i < kYearCount; ++i) {
            const int year = kFirstLunarYear + i;
            // Bits 17 to 21 give the new year's distance in days from 21 January of the same
            // Gregorian year, so an offset of 10 puts it on 31 January.
            result[static_cast<size_t>(i)] =
                DayNumber(Date{year, 1, 21}) + static_cast<int>(kYears[i] >> 17 & 0x1F);
        }
        const std::uint32_t last = kYears[kYearCount - 1];
        int end = result[kYearCount - 1];
        // The last year ends at its new year plus the lengths of all its 12 or 13 months.
        for (int m = 0; m < MonthCount(last); ++m) end += Length(last, m);
        result[kYearCount] = end;
        return result;
    }();
    return days;
}

// The month's place in its year (0 for the first month), or -1 when the year has none such.
int MonthIndex(std::uint32_t word, int month, bool leap) {
    if (month < 1 || month > 12) return -1;
    const int leapMonth = Leap(word);
    // A leap month's index equals its number, because it sits right after the ordinary month at
    // index number minus 1. Asking for a leap month the year lacks gives -1.
    if (leap) return leapMonth == month ? month : -1;
    // Ordinary months after the leap month move one place on: with leap month 4, the fifth month
    // is index 5.
    return month - 1 + (leapMonth && month > leapMonth ? 1 : 0);
}

}  // namespace

std::optional<LunarDate> ToLunar(const Date& date) {
    const auto& newYears = NewYears();
    const int day = DayNumber(date);
    // Days before the first new year, or from the end of the last year on, are outside the table.
    if (day < newYears.front() || day >= newYears.back()) return std::nullopt;
    // upper_bound finds the first new year after the day, so the entry before it is the year
    // holding the day. A day equal to a new year lands in that year with offset 0.
    const auto next = std::upper_bound(newYears.begin(), newYears.end(), day);
    const int index = static_cast<int>(next - newYears.begin()) - 1;
    const std::uint32_t word = kYears[index];
    const int leapMonth = Leap(word);
    int offset = day - newYears[static_cast<size_t>(index)];
    // Months are taken off one at a time. The walk ends within the year because the day lies
    // before the next new year.
    int m = 0;
    while (offset >= Length(word, m)) offset -= Length(word, m++);
    LunarDate result;
    result.year = kFirstLunarYear + index;
    result.leap = leapMonth && m == leapMonth;
    // From the leap month on, the index runs one ahead of the month number, so index m is month m.
    // Before it, index m is month m + 1.
    result.month = leapMonth && m >= leapMonth ? m : m + 1;
    result.day = offset + 1;
    return result;
}

std::optional<Date> FromLunar(const LunarDate& date) {
    if (!Known(date.year)) return std::nullopt;
    const std::uint32_t word = Word(date.year);
    const int index = MonthIndex(word, date.month, date.leap);
    // The day must fit the chosen month, so day 30 of a 29-day month gives nothing.
    if (index < 0 || date.day < 1 || date.day > Length(word, index)) return std::nullopt;
    int day = NewYears()[static_cast<size_t>(date.year - kFirstLunarYear)] + date.day - 1;
    for (int m = 0; m < index; ++m) day += Length(word, m);
    return DateOfDayNumber(day);
}

int LunarMonthDays(int year, int month, bool leap) {
    if (!Known(year)) return 0;
    const std::uint32_t word = Word(year);
    const int index = MonthIndex(word, month, leap);
    return index < 0 ? 0 : Length(word, index);
}

int LeapMonth(int year) { return Known(year) ? Leap(Word(year)) : 0; }

// Bits 22 and 23 add 0 to 3 days to 4 April.
int QingmingDay(int year) { return Known(year) ? 4 + static_cast<int>(Word(year) >> 22 & 3) : 0; }

std::string LunarMonthName(int month, bool leap) {
    static constexpr const char* kNames[] = {"正月", "二月", "三月", "四月", "五月",   "六月",
                                             "七月", "八月", "九月", "十月", "十一月", "腊月"};
    if (month < 1 || month > 12) return {};
    return std::string(leap ? "闰" : "") + kNames[month - 1];
}

std::string LunarDayName(int day) {
    static constexpr const char* kDigits[] = {"",   "一", "二", "三", "四",
                                              "五", "六", "七", "八", "九"};
    if (day < 1 || day > 30) return {};
    if (day == 10) return "初十";
    if (day == 20) return "二十";
    if (day == 30) return "三十";
    static constexpr const char* kTens[] = {"初", "十", "廿"};
    // The tens digit picks the prefix and the ones digit the numeral: day 5 gives 初五, 15 gives 十五
    // and 21 gives 廿一. The multiples of ten are handled above because their ones digit would be
    // empty.
    return std::string(kTens[day / 10]) + kDigits[day % 10];
}

std::string LunarDateText(const LunarDate& date) {
    return "农历" + LunarMonthName(date.month, date.leap) + LunarDayName(date.day);
}

}  // namespace velmora
