/*
 * Converts a card between the design dialog's fields and the one-line record of ten "|"-ended
 * fields, and inspects record lines that may not parse. BuildCardRecord joins the fields and
 * encodes the greeting's line breaks with GreetingToRecord. ParseCardRecord splits a line back
 * into text fields, and GreetingFromRecord undoes the greeting encoding when a record is reopened.
 * CardLineFault, LineYear and AddressesIn read lines that may be damaged, and ParseIndexField
 * turns the stored index text into a number.
 */
#include "mail/cardrecord.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/date.h"
#include "core/text.h"

namespace velmora {
namespace {

constexpr char kSeparator = '|';

}  // namespace

std::string BuildCardRecord(const CardDraft& draft) {
    std::string recipients;
    // Every address ends in ";", the last one too: {"a@x", "b@y"} gives "a@x;b@y;".
    for (const std::string& address : draft.recipients) {
        recipients += address;
        recipients += ';';
    }
    // The order here must match the targets in ParseCardRecord. The date is joined as its parts
    // stand, so "2026", "1", "5" gives "2026/1/5".
    const std::array<std::string, 10> fields = {
        draft.year + "/" + draft.month + "/" + draft.day,
        draft.subject,
        recipients,
        draft.recipientNick,
        draft.flashUrl,
        std::to_string(draft.musicIndex),
        std::to_string(draft.paperIndex),
        GreetingToRecord(draft.greeting),
        draft.senderNick,
        std::to_string(draft.styleIndex),
    };
    std::string record;
    // Every field, the last one too, is followed by the separator. A record whose fields hold no
    // "|" therefore has exactly ten, the count CardLineFault checks for.
    for (const std::string& field : fields) {
        record += field;
        record += kSeparator;
    }
    return record;
}

void ParseCardRecord(std::string_view line, CardRecord& fields) {
    std::array<std::string*, 10> targets = {
        &fields.sendDate,   &fields.subject,    &fields.recipients, &fields.recipientNick,
        &fields.flashUrl,   &fields.musicIndex, &fields.paperIndex, &fields.greeting,
        &fields.senderNick, &fields.styleIndex,
    };
    // Positions are 0 for "none" and 1-based otherwise, so that a missing separator makes the
    // next search start again at the beginning of the line, as the record format has it.
    size_t previous = 0;
    for (std::string* target : targets) {
        const size_t found = line.find(kSeparator, previous);
        // Worked through "a|b|": sendDate gets "a" and subject gets "b". The third search finds
        // nothing, so position is 0 and recipients keeps its value. The fourth search starts from
        // 0 again and gives recipientNick "a".
        const size_t position = found == std::string_view::npos ? 0 : found + 1;
        // False when the separator is missing (position 0), which is why such a field is left
        // untouched.
        if (position > previous)
            *target = std::string(line.substr(previous, position - previous - 1));
        previous = position;
    }
}

std::vector<std::string> SplitRecipients(std::string_view recipients) {
    std::vector<std::string> addresses;
    // Each address is cut at its ";". Empty pieces are kept, so "a;;b;" gives "a", "", "b".
    for (size_t end; (end = recipients.find(';')) != std::string_view::npos;
         recipients.remove_prefix(end + 1)) {
        addresses.emplace_back(recipients.substr(0, end));
    }
    // The tail is tested trimmed but added as it stands: " c" gives " c", and a tail of spaces
    // alone is dropped.
    if (!TrimSpaces(recipients).empty()) addresses.emplace_back(recipients);
    return addresses;
}

CardRecord ParseCardRecord(std::string_view line) {
    CardRecord fields;
    ParseCardRecord(line, fields);
    return fields;
}

LineFault CardLineFault(std::string_view line) {
    // Checked before the date, so a short line is Damaged whatever its date.
    if (std::count(line.begin(), line.end(), kSeparator) < 10) return LineFault::Damaged;
    // The date is the text before the first separator.
    if (!ParseDueDate(line.substr(0, line.find(kSeparator)))) return LineFault::BadDate;
    return LineFault::None;
}

std::optional<int> LineYear(std::string_view line) {
    int year = 0;
    size_t digits = 0;
    // At most four leading digits are read, so the value cannot overflow: "2026/01/05" gives 2026,
    // "20x" gives 20, "12345" gives 1234.
    for (; digits < line.size() && digits < 4 && line[digits] >= '0' && line[digits] <= '9';
         ++digits)
        year = year * 10 + (line[digits] - '0');
    if (digits == 0) return std::nullopt;
    return year;
}

std::vector<std::string> AddressesIn(std::string_view line) {
    std::vector<std::string> addresses;
    size_t start = 0;
    // The <= lets a last empty piece after a final separator be looked at. Setting start to size +
    // 1 ends the loop.
    while (start <= line.size()) {
        // Both separators split, so an address in any field, not only the recipients, is found.
        size_t end = line.find_first_of("|;", start);
        if (end == std::string_view::npos) end = line.size();
        std::string piece = TrimSpaces(line.substr(start, end - start));
        if (piece.find('@') != std::string::npos) addresses.push_back(std::move(piece));
        start = end + 1;
    }
    return addresses;
}

std::optional<int> ParseIndexField(std::string_view field) {
    const std::string trimmed = TrimSpaces(field);
    if (trimmed.empty()) return std::nullopt;
    std::string_view text = trimmed;
    // std::from_chars accepts no leading "+", so one is skipped here: "+7" gives 7.
    if (text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12a" gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Only -32768..32767 is accepted: "40000" gives nothing.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return value;
}

std::string GreetingToRecord(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // A CR LF pair gives one "<br>". "\n\r" gives two, since the LF comes first and stands
            // alone.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            result += "<br>";
        } else if (c == '\n') {
            result += "<br>";
        } else {
            result += c;
        }
    }
    return result;
}

std::string GreetingFromRecord(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    size_t start = 0;
    // Only "<br>" in exactly this case is matched, so "<BR>" stays as text. Every break written as
    // a lone CR or LF comes back as CR LF.
    for (size_t found; (found = field.find("<br>", start)) != std::string_view::npos;
         start = found + 4) {
        result.append(field.substr(start, found - start));
        result += "\r\n";
    }
    result.append(field.substr(start));
    return result;
}

}  // namespace velmora
