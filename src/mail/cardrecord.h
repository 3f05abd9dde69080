#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One card as one line of ten fields, each followed by "|":
// sendDate|subject|recipients|recipientNick|flashUrl|musicIndex|paperIndex|greeting|senderNick|styleIndex|
// Held by the outbox, sent mail and drafts. Fields are kept as text exactly as they stand.
struct CardRecord {
    std::string sendDate;  // yyyy/mm/dd
    std::string subject;
    std::string recipients;  // each address followed by ";"
    std::string recipientNick;
    std::string flashUrl;
    std::string musicIndex;  // decimal, -1 for none
    std::string paperIndex;
    std::string greeting;  // line breaks as "<br>"
    std::string senderNick;
    std::string styleIndex;

    friend bool operator==(const CardRecord&, const CardRecord&) = default;
};

// What the card design dialog holds when a record is built.
struct CardDraft {
    std::string year;   // "2026"
    std::string month;  // "01" .. "12"
    std::string day;    // "01" .. "31"
    std::string subject;
    std::vector<std::string> recipients;
    std::string recipientNick;
    std::string flashUrl;
    int musicIndex = 0;
    int paperIndex = 0;
    std::string greeting;  // lines separated by CR LF (a lone CR or LF counts as a line break)
    std::string senderNick;
    int styleIndex = 0;
};

std::string BuildCardRecord(const CardDraft& draft);

// Splits a record by the positions of its separators. A field whose separator is missing is not
// taken: it keeps the value it has in `fields`, and the search for the next separator starts
// again at the beginning of the line.
void ParseCardRecord(std::string_view line, CardRecord& fields);
CardRecord ParseCardRecord(std::string_view line);
// The addresses of a recipients field as written, each before its ";"; a last one whose ";" is
// missing still counts, as it does when the card is sent.
std::vector<std::string> SplitRecipients(std::string_view recipients);

// Why a mailbox line can never be sent as it stands.
enum class LineFault {
    None,
    Damaged,  // fewer than ten fields: where its recipients end cannot be told
    BadDate,  // its date is no day yyyy/mm/dd of the years kFirstCardYear..kLastCardYear
};
LineFault CardLineFault(std::string_view line);
// The year a line's date begins with, however the rest reads; nothing without digits there.
std::optional<int> LineYear(std::string_view line);
// The addresses of a damaged line: every piece between its "|" and ";" that holds an "@".
std::vector<std::string> AddressesIn(std::string_view line);

// An index field as a 16-bit integer; nothing when it is not one.
std::optional<int> ParseIndexField(std::string_view text);

// A greeting as a record (and the greetings list) stores it: every CR LF, and a CR or LF
// standing alone, as "<br>".
std::string GreetingToRecord(std::string_view text);
// "<br>" back to CR LF, for reopening a record.
std::string GreetingFromRecord(std::string_view field);

}  // namespace velmora
