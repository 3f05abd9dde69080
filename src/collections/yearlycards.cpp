/*
 * Turns yearly-card rules to and from their list lines, finds each rule's next day, and keeps a
 * card of each rule waiting in the outbox. A rule line holds the whole outbox line of its current
 * time. NextTimes checks the outbox for that line. Once it is gone, NextTimes redates the card to
 * the rule's next day, adds it to the outbox and rewrites the rule line to name the new card, so
 * the next call finds it waiting. RulesFor offers the rules a card's date fits, and RuleText and
 * YearlyCardLine put rules into words.
 */
#include "collections/yearlycards.h"

#include <algorithm>
#include <set>

#include "core/lunarcalendar.h"
#include "core/text.h"
#include "mail/cardrecord.h"

namespace velmora {
namespace {

using namespace yearlytext;

// Past the last day a calendar knows nothing comes; a year and a bit covers every kind of rule.
constexpr int kSearchDays = 400;

// The kind's word for the first field of a rule line: the same constants ParseYearlyCard compares
// against, so the two stay in step. A value outside the enum gives an empty string.
std::string KindText(YearlyRule::Kind kind) {
    switch (kind) {
        case YearlyRule::Kind::Gregorian:
            return kGregorian;
        case YearlyRule::Kind::Lunar:
            return kLunar;
        case YearlyRule::Kind::Festival:
            return kFestival;
        case YearlyRule::Kind::ContactDate:
            return kContact;
    }
    return {};
}

// Returns the text before the next bar and moves `rest` past that bar; "a|b" gives "a" and leaves
// "b". When no bar is left, `found` is false, nothing is returned and `rest` is kept as it was.
std::string_view NextField(std::string_view& rest, bool& found) {
    const size_t bar = rest.find('|');
    found = bar != std::string_view::npos;
    if (!found) return {};
    const std::string_view field = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
    return field;
}

}  // namespace

std::string FormatYearlyCard(const YearlyCard& card) {
    const YearlyRule& rule = card.rule;
    std::string value;
    std::string name;
    switch (rule.kind) {
        case YearlyRule::Kind::Gregorian:
            value = FormatYearlyDate(rule.date, 0);
            break;
        // ParseYearlyCard puts the kLunar word back in front before calling ParseYearlyDate, so
        // the shortened value still reads back as the same lunar date.
        case YearlyRule::Kind::Lunar:
            // Without the word: the kind says it.
            value = FormatYearlyDate(rule.date, 0).substr(std::string_view(kLunar).size());
            break;
        case YearlyRule::Kind::Festival:
            value = rule.festival;
            break;
        case YearlyRule::Kind::ContactDate:
            value = rule.address;
            name = rule.dateName;
            break;
    }
    // Only a contact rule fills the name field. The card goes last because it has bars of its own:
    // ParseYearlyCard takes everything after the third bar as the card.
    return KindText(rule.kind) + "|" + value + "|" + name + "|" + card.card;
}

// Exactly three fields are split off and the rest is the card, bars and all. A line with fewer
// than three bars, a card CardLineFault calls damaged, an unknown kind or a value that does not
// fit its kind gives nothing.
std::optional<YearlyCard> ParseYearlyCard(std::string_view line) {
    bool found = false;
    std::string_view rest = line;
    const std::string_view kind = NextField(rest, found);
    if (!found) return std::nullopt;
    const std::string_view value = NextField(rest, found);
    if (!found) return std::nullopt;
    const std::string_view name = NextField(rest, found);
    if (!found || CardLineFault(rest) == LineFault::Damaged) return std::nullopt;

    YearlyCard card;
    card.card = std::string(rest);
    YearlyRule& rule = card.rule;
    if (kind == kGregorian || kind == kLunar) {
        const bool lunar = kind == kLunar;
        const auto date =
            ParseYearlyDate(lunar ? std::string(kLunar) + std::string(value) : std::string(value));
        // A rule's day carries no year, so a date written with a year is rejected, as is one that
        // does not parse.
        if (!date || date->year != 0) return std::nullopt;
        rule.kind = lunar ? YearlyRule::Kind::Lunar : YearlyRule::Kind::Gregorian;
        rule.date = date->date;
    } else if (kind == kFestival) {
        if (value.empty()) return std::nullopt;
        rule.kind = YearlyRule::Kind::Festival;
        rule.festival = std::string(value);
    } else if (kind == kContact) {
        // The address must hold more than spaces, yet it is stored as written, untrimmed, and
        // RuleDayFrom later passes it to DatesOf in that form.
        if (TrimSpaces(value).empty() || name.empty()) return std::nullopt;
        rule.kind = YearlyRule::Kind::ContactDate;
        rule.address = std::string(value);
        rule.dateName = std::string(name);
    } else {
        return std::nullopt;
    }
    return card;
}

std::optional<Date> RuleDayFrom(const YearlyRule& rule, const Date& from, const TextList& dates) {
    switch (rule.kind) {
        case YearlyRule::Kind::Gregorian:
        case YearlyRule::Kind::Lunar:
            return NextOccurrence(rule.date, from);
        case YearlyRule::Kind::Festival:
            // The rule's day is the first festival of exactly that name among those
            // FestivalsBetween gives from `from` to kSearchDays days later. A name not met in that
            // span gives nothing.
            for (const Occasion& festival : FestivalsBetween(from, AddDays(from, kSearchDays)))
                if (festival.name == rule.festival) return festival.date;
            return std::nullopt;
        case YearlyRule::Kind::ContactDate: {
            // The contact's date as it is now: a birthday corrected in the address book moves
            // the cards to come.
            std::optional<Date> first;
            // Of the contact's dates with the rule's name, the earliest next occurrence wins. A
            // date with no occurrence is skipped, and none at all gives nothing.
            for (const ContactDate& date : DatesOf(dates, rule.address)) {
                if (date.name != rule.dateName) continue;
                const auto day = NextOccurrence(date.date, from);
                if (day && (!first || *day < *first)) first = day;
            }
            return first;
        }
    }
    return std::nullopt;
}

std::string RuleText(const YearlyRule& rule) {
    switch (rule.kind) {
        case YearlyRule::Kind::Gregorian:
            // Month and day are written as plain numbers: month 3, day 12 gives "每年3月12日".
            return "每年" + std::to_string(rule.date.month) + "月" + std::to_string(rule.date.day) +
                   "日";
        case YearlyRule::Kind::Lunar:
            return "每年农历" + LunarMonthName(rule.date.month, rule.date.leap) +
                   LunarDayName(rule.date.day);
        case YearlyRule::Kind::Festival:
            return "每年" + rule.festival;
        case YearlyRule::Kind::ContactDate:
            return "每年" + rule.address + "的" + rule.dateName;
    }
    return {};
}

std::vector<YearlyRule> RulesFor(const Date& day, const std::vector<std::string>& recipients,
                                 const TextList& dates) {
    std::vector<YearlyRule> rules;
    YearlyRule gregorian;
    // The rule's kind is left at its default, Gregorian.
    gregorian.date = {YearlyDate::Calendar::Gregorian, day.month, day.day, false};
    rules.push_back(gregorian);
    // A day ToLunar cannot convert gets no lunar rule.
    if (const auto lunar = ToLunar(day)) {
        YearlyRule rule;
        rule.kind = YearlyRule::Kind::Lunar;
        rule.date = {YearlyDate::Calendar::Lunar, lunar->month, lunar->day, lunar->leap};
        rules.push_back(rule);
    }
    for (const Occasion& festival : FestivalsBetween(day, day)) {
        YearlyRule rule;
        rule.kind = YearlyRule::Kind::Festival;
        rule.festival = festival.name;
        rules.push_back(rule);
    }
    std::set<std::string> seen;
    for (const std::string& recipient : recipients) {
        if (!seen.insert(FoldAsciiCase(TrimSpaces(recipient))).second) continue;
        for (const ContactDate& date : DatesOf(dates, TrimSpaces(recipient))) {
            // A contact date fits when it falls on `day` in day's year. A lunar date is also tried
            // in the year before, because a lunar year starts and ends later than the Gregorian
            // year of the same number.
            if (OccurrenceIn(date.date, day.year) != day &&
                !(date.date.calendar == YearlyDate::Calendar::Lunar &&
                  OccurrenceIn(date.date, day.year - 1) == day))
                continue;
            YearlyRule rule;
            rule.kind = YearlyRule::Kind::ContactDate;
            rule.address = TrimSpaces(recipient);
            rule.dateName = date.name;
            // Two contact dates of one name give equal rules, and only the first is kept.
            if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
        }
    }
    return rules;
}

std::string Redated(std::string_view card, const Date& date) {
    // The card's first field, up to the first bar, is its date. That field is replaced and the
    // rest is kept from the bar on. A card with no bar comes back unchanged.
    const size_t bar = card.find('|');
    if (bar == std::string_view::npos) return std::string(card);
    return FormatDate(date) + std::string(card.substr(bar));
}

bool CardWaits(const ListStore& store, const std::string& card) {
    for (const std::string& line : store.list(ListId::Outbox))
        if (line == card || store.OriginalOf(line) == card) return true;
    return false;
}

std::vector<ListChange> NextTimes(const ListStore& store, const Date& today) {
    std::vector<ListChange> changes;
    // The cards outbox lines stand for, once: a long outbox is walked once, not once a rule.
    std::set<std::string> waiting;
    for (const std::string& line : store.list(ListId::Outbox))
        waiting.insert(store.OriginalOf(line));
    for (const std::string& line : store.list(ListId::YearlyCards)) {
        const auto yearly = ParseYearlyCard(line);
        // A rule whose card still waits gets no new time. An unreadable rule line is left as it
        // is.
        if (!yearly || waiting.count(yearly->card)) continue;
        const auto last = ParseDueDate(ParseCardRecord(yearly->card).sendDate);
        // A card whose send date does not parse gives no next time.
        if (!last) continue;
        // The search starts the day after the later of the card's date and today. A card dated
        // 2024/03/12 under rule 03/12, run on 2026/05/01, searches from 2026/05/02 and gets
        // 2027/03/12: one card, not one for each year missed.
        const auto next = RuleDayFrom(yearly->rule, AddDays(std::max(*last, today), 1),
                                      store.list(ListId::ContactDates));
        if (!next) continue;
        YearlyCard updated = *yearly;
        updated.card = Redated(yearly->card, *next);
        // The new card and the rule naming it are pushed together. The rule is replaced by
        // matching its old text `line`.
        changes.push_back(ListChange::Add(ListId::Outbox, updated.card));
        changes.push_back(
            ListChange::Replace(ListId::YearlyCards, line, FormatYearlyCard(updated)));
    }
    return changes;
}

std::string YearlyCardLine(std::string_view line, const ListStore& store) {
    const auto yearly = ParseYearlyCard(line);
    // An unreadable rule line is still listed, after a marker, rather than dropped.
    if (!yearly) return "（无法读懂的每年贺卡）" + std::string(line);
    const CardRecord record = ParseCardRecord(yearly->card);
    std::string text = RuleText(yearly->rule) + "　";
    // The date shown is the card's own send date: the time to come while it waits, the one last
    // sent otherwise.
    text +=
        CardWaits(store, yearly->card) ? "下一次 " + record.sendDate : "已发出 " + record.sendDate;
    text += "　" + record.subject + "　" + record.recipients;
    return text;
}

}  // namespace velmora
