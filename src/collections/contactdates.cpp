/*
 * Reads, writes and edits the dated occasions of contacts, kept in a text list as lines
 * "address|name|date". A date recurs yearly, Gregorian or lunar, with or without a year.
 * ParseYearlyDate and FormatYearlyDate convert it to text, and the ContactDate pair wraps that in
 * the line form. ParseDatesText reads the editor's one-per-line text, and ReplaceDatesOf turns the
 * wanted set into removals and additions for the list. NextDates and NextDateNote find each
 * address's next occasion from today and word it. Addresses are compared trimmed and ignoring
 * ASCII case.
 */
#include "collections/contactdates.h"

#include <algorithm>
#include <map>

#include "collections/twopartentry.h"
#include "core/lunarcalendar.h"
#include "core/text.h"

namespace velmora {
namespace {

using namespace contactdatetext;

// Pads to two digits: 3 gives "03", 12 stays "12".
std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// Strips the prefix only when the text starts with it, and reports whether it did.
bool Consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A number of 1 to `digits` digits between min and max.
std::optional<int> Number(std::string_view text, size_t digits, int min, int max) {
    // The length limit comes before the range check, so "012" with two digits is refused even
    // though its value is 12.
    if (text.empty() || text.size() > digits) return std::nullopt;
    const auto value = ParseWholeNumber(text, min, max);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// Full-width spaces typed with a Chinese input method count as spaces, as do tabs and the CR of
// a CR LF.
std::string HalfWidthSpaces(std::string_view text) {
    std::string out(text);
    ReplaceAll(out, "\xE3\x80\x80", " ");
    ReplaceAll(out, "\t", " ");
    ReplaceAll(out, "\r", " ");
    return out;
}

}  // namespace

// The lunar mark comes before the year and the leap mark after it. Lunar leap 4/15 of 1990 gives
// kLunar "1990/" kLeap "04/15". A year of 0 or less is left out.
std::string FormatYearlyDate(const YearlyDate& date, int year) {
    std::string text;
    if (date.calendar == YearlyDate::Calendar::Lunar) text += kLunar;
    if (year > 0) text += std::to_string(year) + "/";
    if (date.calendar == YearlyDate::Calendar::Lunar && date.leap) text += kLeap;
    return text + TwoDigits(date.month) + "/" + TwoDigits(date.day);
}

// Accepts "[lunar]MM/DD" or "[lunar]YYYY/MM/DD", and a lunar month may start with the leap mark.
std::optional<DatedYear> ParseYearlyDate(std::string_view text) {
    DatedYear result;
    const bool lunar = Consume(text, kLunar);
    result.date.calendar = lunar ? YearlyDate::Calendar::Lunar : YearlyDate::Calendar::Gregorian;
    std::string_view yearText;
    const size_t first = text.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    // A second slash means the text starts with a year; with only one slash the year stays unset.
    if (text.find('/', first + 1) != std::string_view::npos) {
        yearText = text.substr(0, first);
        text.remove_prefix(first + 1);
    }
    const size_t slash = text.find('/');
    std::string_view monthText = text.substr(0, slash);
    const std::string_view dayText = text.substr(slash + 1);
    // The leap mark counts only in a lunar date and only at the start of the month.
    result.date.leap = lunar && Consume(monthText, kLeap);
    const auto month = Number(monthText, 2, 1, 12);
    const auto day = Number(dayText, 2, 1, lunar ? 30 : 31);
    if (!month || !day) return std::nullopt;
    result.date.month = *month;
    result.date.day = *day;
    if (!yearText.empty()) {
        const auto year = lunar ? Number(yearText, 4, kFirstLunarYear, kLastLunarYear)
                                : Number(yearText, 4, 1, 9999);
        if (!year) return std::nullopt;
        result.year = *year;
    }
    // Without a year, a lunar day is only checked against 1 to 30. A Gregorian date without a year
    // is checked against 2000, a leap year, so 02/29 passes, while 2001/02/29 fails.
    if (lunar) {
        if (result.year > 0 &&
            LunarMonthDays(result.year, result.date.month, result.date.leap) < result.date.day)
            return std::nullopt;
    } else if (result.date.day > DaysInMonth(result.year > 0 ? result.year : 2000, *month)) {
        return std::nullopt;
    }
    return result;
}

// ParseContactDate splits at the first and last '|', so only an address without '|' reads back as
// written.
std::string FormatContactDate(const ContactDate& date) {
    return date.address + "|" + date.name + "|" + FormatYearlyDate(date.date, date.year);
}

std::optional<ContactDate> ParseContactDate(std::string_view line) {
    const size_t first = line.find('|');
    const size_t last = line.rfind('|');
    // Needs two distinct bars and a non-empty address.
    if (first == std::string_view::npos || first == last || first == 0) return std::nullopt;
    const auto date = ParseYearlyDate(line.substr(last + 1));
    const std::string_view name = line.substr(first + 1, last - first - 1);
    if (!date || IsBlank(name) || name.find('|') != std::string_view::npos) return std::nullopt;
    return ContactDate{std::string(line.substr(0, first)), std::string(name), date->date,
                       date->year};
}

// Unparsable lines are skipped; the stored address is compared untrimmed against the trimmed key.
std::vector<ContactDate> DatesOf(const TextList& dates, std::string_view address) {
    std::vector<ContactDate> result;
    const std::string key = TrimSpaces(address);
    for (const std::string& line : dates) {
        auto date = ParseContactDate(line);
        if (date && EqualsIgnoringAsciiCase(date->address, key)) result.push_back(std::move(*date));
    }
    return result;
}

// Writes "name date" lines, the form ParseDatesText reads back.
std::string DatesText(const std::vector<ContactDate>& dates) {
    std::string text;
    for (const ContactDate& date : dates) {
        if (!text.empty()) text += "\n";
        text += date.name + " " + FormatYearlyDate(date.date, date.year);
    }
    return text;
}

std::optional<std::vector<ContactDate>> ParseDatesText(std::string_view text,
                                                       std::string_view address,
                                                       std::string& error) {
    std::vector<ContactDate> dates;
    int number = 0;
    size_t start = 0;
    // Using <= also handles the piece after a final newline. Blank lines still advance `number`,
    // so error messages name the editor's line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        const std::string line = TrimSpaces(HalfWidthSpaces(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty()) continue;
        const std::string where = "第" + std::to_string(number) + "行";
        // The last space splits name from date, so names may hold spaces. A line without one is
        // only a date, named kBirthday.
        const size_t space = line.rfind(' ');
        std::string name =
            space == std::string::npos ? kBirthday : TrimSpaces(line.substr(0, space));
        std::string dateText = space == std::string::npos ? line : line.substr(space + 1);
        // "生日 农历 08/15": the calendar may stand apart from its date.
        if (name.size() >= std::string_view(kLunar).size() &&
            name.compare(name.size() - std::string_view(kLunar).size(), std::string::npos,
                         kLunar) == 0) {
            name = TrimSpaces(name.substr(0, name.size() - std::string_view(kLunar).size()));
            dateText = kLunar + dateText;
            if (name.empty()) name = kBirthday;
        }
        if (name.find('|') != std::string::npos || HasControlCharacter(name)) {
            error = where + "的名称中不能含有“|”或控制字符：" + name;
            return std::nullopt;
        }
        const auto date = ParseYearlyDate(dateText);
        if (!date) {
            error = where + "的日期“" + dateText +
                    "”不是一个日子。请写成 1985/03/12、03/12 或 农历08/15（闰月写 农历闰04/15）";
            return std::nullopt;
        }
        // Repeated dates are dropped, keeping the first.
        ContactDate contact{TrimSpaces(address), name, date->date, date->year};
        if (std::find(dates.begin(), dates.end(), contact) == dates.end())
            dates.push_back(std::move(contact));
    }
    return dates;
}

// Each existing line of the address uses up one equal wanted line and stays. Any other line, such
// as a second copy, is removed. Wanted lines left over are added at the end.
std::vector<ListChange> ReplaceDatesOf(const TextList& list, std::string_view address,
                                       const std::vector<ContactDate>& dates) {
    std::vector<std::string> wanted;
    for (const ContactDate& date : dates) wanted.push_back(FormatContactDate(date));
    std::vector<ListChange> changes;
    const std::string key = TrimSpaces(address);
    for (const std::string& line : list) {
        const auto date = ParseContactDate(line);
        if (!date || !EqualsIgnoringAsciiCase(date->address, key)) continue;
        // A line that stays is left where it is.
        if (const auto kept = std::find(wanted.begin(), wanted.end(), line); kept != wanted.end())
            wanted.erase(kept);
        else
            changes.push_back(ListChange::Remove(ListId::ContactDates, line));
    }
    for (std::string& line : wanted)
        changes.push_back(ListChange::Add(ListId::ContactDates, std::move(line)));
    return changes;
}

// `except` is compared by address, so it must point into `contacts` to skip that entry, such as
// the one being edited.
bool AddressInUse(const TextList& contacts, std::string_view address, const std::string* except) {
    const std::string key = TrimSpaces(address);
    return std::any_of(contacts.begin(), contacts.end(), [&](const std::string& line) {
        return &line != except &&
               EqualsIgnoringAsciiCase(TrimSpaces(SplitTwoPartEntry(line).address), key);
    });
}

// Keyed by the case-folded address; an earlier day replaces the one kept, and on equal days the
// first line wins.
std::map<std::string, Occasion> NextDates(const TextList& dates, const Date& today) {
    std::map<std::string, Occasion> next;
    for (const std::string& line : dates) {
        const auto date = ParseContactDate(line);
        // Lines that do not parse, or for which NextOccurrence gives nothing, are skipped.
        const auto day = date ? NextOccurrence(date->date, today) : std::nullopt;
        if (!day) continue;
        const auto [at, added] =
            next.try_emplace(FoldAsciiCase(date->address), Occasion{*day, date->name});
        if (!added && *day < at->second.date) at->second = Occasion{*day, date->name};
    }
    return next;
}

// The gap is a DayNumber difference. Today 9/15 and next 9/20 gives "name 9月20日（还有5天）", with month
// and day unpadded.
std::string NextDateNote(const Occasion& next, const Date& today) {
    const int days = DayNumber(next.date) - DayNumber(today);
    if (days == 0) return "今天是" + next.name;
    return next.name + " " + std::to_string(next.date.month) + "月" +
           std::to_string(next.date.day) + "日（还有" + std::to_string(days) + "天）";
}

}  // namespace velmora
