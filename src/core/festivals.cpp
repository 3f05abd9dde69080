/*
 * Places yearly dates and the built-in festivals on Gregorian days, turning lunar ones into
 * Gregorian days through the lunar calendar functions. OccurrenceIn maps one yearly date into one
 * year, and NextOccurrence and AddOccurrences scan a few years with it. FestivalIn does the same
 * for a table entry according to its rule, and FestivalsBetween gathers the entries.
 * UpcomingOccasions joins both kinds into one list sorted by date, with festivals ahead of named
 * dates on the same day.
 */
#include "core/festivals.h"

#include <algorithm>

#include "core/lunarcalendar.h"

namespace velmora {

std::optional<Date> OccurrenceIn(const YearlyDate& date, int year) {
    if (date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
    if (date.calendar == YearlyDate::Calendar::Gregorian) {
        if (date.day > 31 || year < 1 || year > 9999) return std::nullopt;
        // Days past the month's end are clamped, so a Gregorian 29 February gives the 28th in a
        // common year.
        return Date{year, date.month, std::min(date.day, DaysInMonth(year, date.month))};
    }
    if (date.day > 30) return std::nullopt;
    // The leap month is used only in a year whose leap month has this number; otherwise the
    // ordinary month stands in. A day 30 in a 29-day month becomes the 29th, and a length of 0
    // means the calendar does not know the year.
    const bool leap = date.leap && LeapMonth(year) == date.month;
    const int length = LunarMonthDays(year, date.month, leap);
    if (length == 0) return std::nullopt;
    return FromLunar(LunarDate{year, date.month, leap, std::min(date.day, length)});
}

std::optional<Date> NextOccurrence(const YearlyDate& date, const Date& from) {
    // A lunar year starts in January or February, so its dates may fall in the next Gregorian
    // year: the lunar year before from's year is tried too.
    const int start = date.calendar == YearlyDate::Calendar::Lunar ? from.year - 1 : from.year;
    // The years rise and so do their occurrences, so the first one on or after from is the
    // earliest. Trying from.year + 1 covers a date that has already passed this year.
    for (int year = start; year <= from.year + 1; ++year) {
        const auto day = OccurrenceIn(date, year);
        if (day && *day >= from) return day;
    }
    return std::nullopt;
}

namespace {

enum class Rule { Gregorian, Lunar, NthWeekday, Qingming, LunarYearEnd };

// A table entry whose rule decides how month, day and nth are read; day is unused for Qingming and
// LunarYearEnd.
struct Festival {
    const char* name;
    Rule rule;
    int month;
    int day;  // the day; for NthWeekday the weekday (0: Sunday)
    int nth;  // NthWeekday only
};

constexpr Festival kFestivals[] = {
    {"元旦", Rule::Gregorian, 1, 1, 0},     {"春节", Rule::Lunar, 1, 1, 0},
    {"元宵节", Rule::Lunar, 1, 15, 0},      {"情人节", Rule::Gregorian, 2, 14, 0},
    {"妇女节", Rule::Gregorian, 3, 8, 0},   {"清明节", Rule::Qingming, 4, 0, 0},
    {"劳动节", Rule::Gregorian, 5, 1, 0},   {"母亲节", Rule::NthWeekday, 5, 0, 2},
    {"端午节", Rule::Lunar, 5, 5, 0},       {"儿童节", Rule::Gregorian, 6, 1, 0},
    {"父亲节", Rule::NthWeekday, 6, 0, 3},  {"七夕", Rule::Lunar, 7, 7, 0},
    {"中秋节", Rule::Lunar, 8, 15, 0},      {"教师节", Rule::Gregorian, 9, 10, 0},
    {"国庆节", Rule::Gregorian, 10, 1, 0},  {"重阳节", Rule::Lunar, 9, 9, 0},
    {"腊八节", Rule::Lunar, 12, 8, 0},      {"小年", Rule::Lunar, 12, 23, 0},
    {"除夕", Rule::LunarYearEnd, 12, 0, 0}, {"圣诞节", Rule::Gregorian, 12, 25, 0},
    {"感恩节", Rule::NthWeekday, 11, 4, 4},
};

// The festival's day in a lunar year (lunar rules) or a Gregorian year (the others).
std::optional<Date> FestivalIn(const Festival& festival, int year) {
    switch (festival.rule) {
        case Rule::Gregorian:
            return Date{year, festival.month, festival.day};
        case Rule::Lunar:
            return FromLunar(LunarDate{year, festival.month, false, festival.day});
        case Rule::NthWeekday: {
            const Date first{year, festival.month, 1};
            // Counts the days from the 1st to the first wanted weekday, then adds whole weeks. If
            // the 1st is a Wednesday (3), Sunday gives shift (0 − 3 + 7) % 7 = 4, so the second
            // Sunday is 1 + 4 + 7, the 12th.
            const int shift = (festival.day - Weekday(first) + 7) % 7;
            return Date{year, festival.month, 1 + shift + 7 * (festival.nth - 1)};
        }
        case Rule::Qingming: {
            const int day = QingmingDay(year);
            if (day == 0) return std::nullopt;
            return Date{year, 4, day};
        }
        case Rule::LunarYearEnd: {
            // This is the last day of the year's last month. When the year has a leap twelfth
            // month, that month is taken, since it follows the ordinary twelfth.
            const bool leap = LeapMonth(year) == 12;
            const int length = LunarMonthDays(year, 12, leap);
            if (length == 0) return std::nullopt;
            return FromLunar(LunarDate{year, 12, leap, length});
        }
    }
    return std::nullopt;
}

bool IsLunar(Rule rule) { return rule == Rule::Lunar || rule == Rule::LunarYearEnd; }

}  // namespace

std::vector<Occasion> FestivalsBetween(const Date& first, const Date& last) {
    std::vector<Occasion> result;
    // Lunar entries of last.year that spill into the next Gregorian year are dropped by the range
    // check below.
    for (int year = first.year - 1; year <= last.year; ++year) {
        for (const auto& festival : kFestivals) {
            // Lunar festivals of the lunar year before may fall in January or February.
            if (year < first.year && !IsLunar(festival.rule)) continue;
            const auto day = FestivalIn(festival, year);
            if (day && *day >= first && *day <= last) result.push_back({*day, festival.name});
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Occasion& a, const Occasion& b) { return a.date < b.date; });
    return result;
}

std::string FestivalsOn(const Date& date) {
    std::string names;
    for (const auto& festival : FestivalsBetween(date, date)) {
        if (!names.empty()) names += "、";
        names += festival.name;
    }
    return names;
}

void AddOccurrences(const YearlyDate& date, std::string_view name, const Date& first,
                    const Date& last, std::vector<Occasion>& occasions) {
    // Uses the same year window as FestivalsBetween, for the same reason.
    const int start = date.calendar == YearlyDate::Calendar::Lunar ? first.year - 1 : first.year;
    for (int year = start; year <= last.year; ++year) {
        const auto day = OccurrenceIn(date, year);
        if (day && *day >= first && *day <= last) occasions.push_back({*day, std::string(name)});
    }
}

std::vector<Occasion> UpcomingOccasions(const Date& today, int days,
                                        const std::vector<NamedYearlyDate>& dates) {
    // Zero or negative days give no window; a value of 7 for days makes last fall six days after
    // today.
    if (days < 1) return {};
    const Date last = AddDays(today, days - 1);
    auto result = FestivalsBetween(today, last);
    for (const auto& date : dates) AddOccurrences(date.date, date.name, today, last, result);
    // Stable: the festivals, ahead of the dates, come first within a day, and the dates keep
    // their order.
    std::stable_sort(result.begin(), result.end(),
                     [](const Occasion& a, const Occasion& b) { return a.date < b.date; });
    return result;
}

}  // namespace velmora
