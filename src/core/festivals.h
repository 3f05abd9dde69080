#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velmora {

// A day that comes back every year, by the Gregorian or the lunar calendar: a birthday, an
// anniversary. A lunar day 30 falls on the 29th in a year whose month has 29 days; a leap month
// is kept in the ordinary month of its number in years without that leap month; 29 February
// falls on 28 February in common years (any Gregorian day past its month's end on the last).
struct YearlyDate {
    enum class Calendar { Gregorian, Lunar };
    Calendar calendar = Calendar::Gregorian;
    int month = 1;
    int day = 1;
    bool leap = false;  // lunar only

    friend bool operator==(const YearlyDate&, const YearlyDate&) = default;
};

// Its day in one year (the Gregorian year, or the lunar year for a lunar date); nothing for a
// month or day that no year has, or a year the calendar does not know.
std::optional<Date> OccurrenceIn(const YearlyDate& date, int year);
// Its first day on or after from.
std::optional<Date> NextOccurrence(const YearlyDate& date, const Date& from);

// A named day on the calendar: a festival, a contact's birthday.
struct Occasion {
    Date date;
    std::string name;

    friend bool operator==(const Occasion&, const Occasion&) = default;
};

// The built-in festivals between first and last (both included), in date order (in the order
// of the list below within a day). 小年 is the northern one, the 23rd of the twelfth month.
std::vector<Occasion> FestivalsBetween(const Date& first, const Date& last);
// The names of the festivals on one day, joined by "、"; empty when there is none.
std::string FestivalsOn(const Date& date);

// A yearly date's days between first and last, added to occasions under its name.
void AddOccurrences(const YearlyDate& date, std::string_view name, const Date& first,
                    const Date& last, std::vector<Occasion>& occasions);

// The days that matter from today for the given number of days (today included): the
// festivals and the named yearly dates, in date order.
struct NamedYearlyDate {
    std::string name;
    YearlyDate date;
};
std::vector<Occasion> UpcomingOccasions(const Date& today, int days,
                                        const std::vector<NamedYearlyDate>& dates = {});

}  // namespace velmora
