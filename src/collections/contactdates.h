#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/festivals.h"
#include "core/liststore.h"
#include "core/textlist.h"

// The days of the people in the address book: birthdays and other yearly dates, by either
// calendar. They are kept apart from the address book (whose file older programs read) in a list
// of their own, one date a line, keyed by the contact's address (letters' case ignored):
//
//   address|name|date
//
// where the date is "yyyy/mm/dd" or "mm/dd" without the year, with "农历" before it for a lunar
// date and "闰" before a leap month: "1985/03/12", "03/12", "农历1985/闰04/15", "农历08/15".
namespace velmora {

namespace contactdatetext {
inline constexpr const char* kBirthday = "生日";
inline constexpr const char* kLunar = "农历";
inline constexpr const char* kLeap = "闰";
}  // namespace contactdatetext

struct ContactDate {
    std::string address;
    std::string name;  // "生日", "结婚纪念日"
    YearlyDate date;
    int year = 0;  // the first year, 0 when not known

    friend bool operator==(const ContactDate&, const ContactDate&) = default;
};

// The date part as stored and as typed: "1985/03/12", "农历闰04/15".
std::string FormatYearlyDate(const YearlyDate& date, int year);
// Reads it back. `year` is 0 without one. Nothing for a day no calendar has: a Gregorian date
// with a year must exist (29 February only in a leap year), a lunar date with a year must be in
// that year's calendar (its leap month included).
struct DatedYear {
    YearlyDate date;
    int year = 0;
};
std::optional<DatedYear> ParseYearlyDate(std::string_view text);

// One line of the list, and back; nothing for a line that is not one.
std::string FormatContactDate(const ContactDate& date);
std::optional<ContactDate> ParseContactDate(std::string_view line);

// The dates of one address, in the list's order.
std::vector<ContactDate> DatesOf(const TextList& dates, std::string_view address);

// The dates as the entry dialog shows them, one a line: "生日 1985/03/12".
std::string DatesText(const std::vector<ContactDate>& dates);
// What was typed there, for `address`: each non-blank line a date, a name before it (a date
// alone is a birthday). On the first line that is not one, nothing, and `error` says which.
std::optional<std::vector<ContactDate>> ParseDatesText(std::string_view text,
                                                       std::string_view address,
                                                       std::string& error);

// The changes that leave `address` with exactly `dates` (under their own address, which may be
// a new one for a contact whose address changed).
std::vector<ListChange> ReplaceDatesOf(const TextList& list, std::string_view address,
                                       const std::vector<ContactDate>& dates);

// Whether an entry of the address book other than `except` (one of its lines) has the address:
// the dates stay while one does.
bool AddressInUse(const TextList& contacts, std::string_view address, const std::string* except);

// The next date on or after today of each address (letters' case folded), named as it is stored.
std::map<std::string, Occasion> NextDates(const TextList& dates, const Date& today);
// How the address book's list shows it: "生日 3月12日（还有5天）", "今天是生日".
std::string NextDateNote(const Occasion& next, const Date& today);

}  // namespace velmora
