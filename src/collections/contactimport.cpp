/*
 * Turns a contact file's bytes into imported contacts, and the address book back into vCards.
 * ReadFileText settles the text's code page: a UTF-16 byte-order mark is converted, otherwise a
 * UTF-8 test picks UTF-8 with GB18030 as the fallback. ParseContactFile sends text holding a
 * BEGIN:VCARD line to VCardReader and anything else to the CSV reader, which needs a header row
 * naming a mail column. Both readers fill a Person, and AddContacts turns it into one
 * ImportedContact per address, carrying its line and any damage. PreviewContactImport sorts those
 * into refused, added and existing against the address book, and Changes turns the added ones into
 * list additions, birthdays included.
 */
#include "collections/contactimport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "collections/contactdates.h"
#include "collections/twopartentry.h"
#include "core/appdir.h"
#include "core/codepage.h"
#include "core/date.h"
#include "core/text.h"
#include "harvest/stringsearch.h"

namespace velmora {
namespace {

// ---- Reading the file's text ----

// A file's bytes in a code page whose ASCII is ASCII, and that code page.
struct FileText {
    // The bytes the readers see: UTF-8 after a UTF-16 file is converted, else the file's own bytes
    // with any UTF-8 byte-order mark removed.
    std::string bytes;
    std::string charset;   // for text that names no charset of its own
    std::string encoding;  // what the file was, for the user
    bool utf16 = false;    // read from UTF-16: charsets named inside no longer hold
};

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, else 0.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
    // A byte past the end reads as 0, which no range below accepts, so a sequence cut short by the
    // end of the text gives 0.
    const auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    // Bounds for the second byte only; the lead bytes E0, ED, F0 and F4 narrow them, which rules
    // out overlong forms, surrogates and code points past U+10FFFF. E0 80 80 fails, for instance,
    // because after E0 the second byte must be A0 to BF.
    unsigned low = 0x80, high = 0xBF;
    size_t length = 0;
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Bytes after the second need only be continuation bytes of the form 10xxxxxx.
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// UTF-8 unless it holds more than a stray bad byte: GB18030 text rarely forms even a few
// well-formed UTF-8 sequences, while a UTF-8 file damaged in one place should still read as
// UTF-8 everywhere else.
bool LooksUtf8(std::string_view bytes) {
    // ASCII bytes count as neither valid nor invalid, so a file of pure ASCII reads as UTF-8.
    size_t valid = 0, invalid = 0;
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
        } else if (const size_t length = Utf8SequenceAt(bytes, at)) {
            ++valid;
            at += length;
        } else {
            ++invalid;
            ++at;
        }
    }
    // Up to one bad byte per eight good sequences passes: 2 invalid against 16 valid is UTF-8,
    // while 3 against 16 is GB18030.
    return invalid == 0 || invalid * 8 <= valid;
}

FileText ReadFileText(std::string_view bytes) {
    FileText text;
    // A UTF-16 byte-order mark in either byte order; the mark stays in the bytes handed to the
    // converter.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        // If the conversion fails the text is empty, so no contacts are found in it.
        text.bytes = codepage::ToUtf8From("UTF-16", bytes).value_or("");
        text.charset = "UTF-8";
        text.encoding = "UTF-16";
        text.utf16 = true;
        return text;
    }
    // Only a UTF-8 mark is removed here, so the test below sees just the text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text.bytes = bytes;
    // Text that does not pass the UTF-8 test is taken as GB18030; no other code page is tried.
    text.charset = LooksUtf8(bytes) ? "UTF-8" : "GB18030";
    text.encoding = text.charset;
    return text;
}

// When conversion from the named charset fails, codepage::ToUtf8 is applied to the bytes instead,
// so the caller gets text either way.
std::string Decode(std::string_view bytes, std::string_view charset) {
    if (auto text = codepage::ToUtf8From(charset, bytes)) return std::move(*text);
    return codepage::ToUtf8(bytes);
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper;
}

// ---- Names ----

// The code point of the UTF-8 character at `at` and its length (1 for a byte that starts none).
std::pair<char32_t, size_t> CodePointAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A byte that starts no well-formed sequence gives length 0 here and is returned as its own
    // value with length 1, so a scan always moves forward.
    const size_t length = lead < 0x80 ? 1 : Utf8SequenceAt(text, at);
    if (length <= 1) return {lead, 1};
    // The lead byte's payload bits: 0x7F >> 2 is 0x1F for a two-byte lead, 0x0F for three bytes
    // and 0x07 for four.
    char32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        codePoint = codePoint << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {codePoint, length};
}

// Chinese, Japanese and Korean names are written family name first, without a space.
bool HasCjk(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const auto [c, length] = CodePointAt(text, at);
        // One code point in any of these ranges is enough to return true.
        if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF))
            return true;
        at += length;
    }
    return false;
}

std::string JoinNameParts(std::string_view given, std::string_view middle,
                          std::string_view family) {
    std::string name;
    // When the family or given name holds CJK, the parts go family, middle, given with nothing
    // between them: "王" and "小明" give "王小明". Otherwise they go given, middle, family with single
    // spaces and blank parts skipped: "John", "", "Smith" give "John Smith".
    if (HasCjk(family) || HasCjk(given)) {
        for (const auto part : {family, middle, given}) name += TrimSpacesAndTabs(part);
        return name;
    }
    for (const auto part : {given, middle, family}) {
        const std::string_view trimmed = TrimSpacesAndTabs(part);
        if (trimmed.empty()) continue;
        if (!name.empty()) name += ' ';
        name += trimmed;
    }
    return name;
}

// What one vCard or CSV row yields before it becomes contacts; line is the physical line where the
// card or row starts, used in warnings and refusals.
struct Person {
    std::string nickname, fullName, given, middle, family;
    std::vector<std::string> addresses;
    std::optional<ContactBirthday> birthday;
    ContactDamage damage = ContactDamage::None;
    size_t line = 0;
};

void AddContacts(const Person& person, std::vector<ImportedContact>& out) {
    // The name comes from the nickname first, then the full name, then the joined name parts.
    std::string name(TrimSpacesAndTabs(person.nickname));
    if (name.empty()) name = TrimSpacesAndTabs(person.fullName);
    if (name.empty()) name = JoinNameParts(person.given, person.middle, person.family);
    const auto contact = [&](std::string address) {
        std::string own = name;
        // With no name, each contact is named after the part of its address before "@"; an address
        // starting with "@" falls back to the whole address, and an empty address leaves the name
        // empty.
        if (own.empty()) own = address.substr(0, address.find('@'));
        if (own.empty()) own = address;
        return ImportedContact{std::move(own), std::move(address), person.birthday, person.damage,
                               person.line};
    };
    // A person without any address still yields one contact with an empty address, so it is
    // refused for having none rather than silently lost.
    if (person.addresses.empty()) out.push_back(contact({}));
    for (const auto& address : person.addresses) out.push_back(contact(address));
}

// An address as written in a field: "mailto:" and blanks dropped.
void AddAddress(std::string_view text, std::vector<std::string>& addresses) {
    text = TrimSpacesAndTabs(text);
    while (StartsWithIgnoringAsciiCase(text, "mailto:")) text = TrimSpacesAndTabs(text.substr(7));
    // Blank text adds no address.
    if (!text.empty()) addresses.emplace_back(text);
}

std::string Warning(size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// ---- vCard ----

struct Line {
    // text is a logical line after unfolding, number the physical line it began on, and
    // quotedPrintable whether its head names that encoding, which decides how the next physical
    // line joins it.
    std::string text;
    size_t number = 0;
    bool quotedPrintable = false;
};

// Where the property's name and parameters end: the first ":" outside double quotes.
size_t ValueColon(std::string_view line) {
    // Each quote toggles the state, so a colon inside a quoted parameter value does not end the
    // head.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    // The part after the last separator is always added, so text without the separator gives one
    // part and empty text gives one empty part; ReadHead relies on parts[0] existing.
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool HeadSaysQuotedPrintable(std::string_view line) {
    // The folded head is searched for the word itself, so both "ENCODING=QUOTED-PRINTABLE" and
    // vCard 2.1's bare "QUOTED-PRINTABLE" match; the value is not searched.
    const size_t colon = ValueColon(line);
    return colon != std::string_view::npos &&
           FoldAsciiCase(line.substr(0, colon)).find("quoted-printable") != std::string::npos;
}

// Physical lines (CR LF, LF or a lone CR) joined into the logical ones: a line starting with a
// space or a tab goes on the one before without that character, and a quoted-printable value
// ending in "=" goes on in the next line whatever it starts with.
std::vector<Line> LogicalLines(std::string_view text) {
    std::vector<Line> lines;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view physical = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        // A LF counts only right after the line's text or after the CR just consumed, so CR LF is
        // one break while LF LF is two, leaving an empty line between them.
        if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r')) ++at;
        ++number;
        // A quoted-printable soft break: the "=" is removed and the next physical line is appended
        // whole, so a leading space on it is kept as part of the value.
        if (!lines.empty() && lines.back().quotedPrintable && !lines.back().text.empty() &&
            lines.back().text.back() == '=') {
            lines.back().text.pop_back();
            lines.back().text += physical;
        } else if (!lines.empty() && !physical.empty() &&
                   (physical[0] == ' ' || physical[0] == '\t')) {
            // Folding removes exactly one leading space or tab; the head is checked again because
            // the encoding parameter may arrive on a continuation line.
            lines.back().text += physical.substr(1);
            if (!lines.back().quotedPrintable)
                lines.back().quotedPrintable = HeadSaysQuotedPrintable(lines.back().text);
        } else {
            // An empty physical line starts an empty logical line, so folding never reaches across
            // it.
            lines.push_back({std::string(physical), number, HeadSaysQuotedPrintable(physical)});
        }
    }
    return lines;
}

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Nothing when an "=" is followed by neither two hex digits nor the end of the value (a soft
// line break left over).
std::optional<std::string> DecodeQuotedPrintable(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            bytes += text[i];
            continue;
        }
        // A final "=" is a leftover soft break and is dropped: "Caf=" decodes to "Caf".
        if (i + 1 == text.size()) break;
        // An "=" followed by only one character, or by a non-hex pair, fails the whole value: "=4"
        // and "=G1" give nothing, while "=41" gives the byte 0x41.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return bytes;
}

// A text value's escapes (\n \N \, \; \\) resolved, after splitting at unescaped `separator`
// (0 for none).
std::vector<std::string> UnescapeText(std::string_view text, char separator = 0) {
    // The result starts with one empty part, so callers can take [0] even from an empty value.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end is kept as it is, and an unknown escape such as "\t" keeps
        // both characters; "\:" is accepted besides the listed escapes.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 'n' || next == 'N')
                parts.back() += '\n';
            else if (next == ',' || next == ';' || next == '\\' || next == ':')
                parts.back() += next;
            else
                parts.back().append(1, '\\').append(1, next);
        } else if (separator && c == separator) {
            // Escaped separators were consumed above, so "Li\;Wei;Ming" split at ';' gives
            // "Li;Wei" and "Ming".
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Only the head parameters the reader uses are kept; any others are dropped.
struct Property {
    std::string name;  // upper case, without its group
    std::string charset;
    std::string valueType;  // VALUE=, upper case
    std::string omitYear;   // X-APPLE-OMIT-YEAR=
    bool quotedPrintable = false;
    bool base64 = false;
};

Property ReadHead(std::string_view head) {
    const std::vector<std::string_view> parts = SplitOutsideQuotes(head, ';');
    Property property;
    std::string_view name = parts[0];
    // A group prefix such as "item1.EMAIL" is removed, keeping the name after the last dot.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    property.name = UpperAscii(TrimSpacesAndTabs(name));
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view parameter = TrimSpacesAndTabs(parts[i]);
        const size_t eq = parameter.find('=');
        // Without "=", substr(0, npos) takes the whole parameter as the key; the bare-parameter
        // case below replaces it.
        std::string key = UpperAscii(parameter.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? "" : parameter.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // vCard 2.1 names some parameters by their value alone.
        if (eq == std::string_view::npos) {
            value = parameter;
            // A bare QUOTED-PRINTABLE or BASE64 becomes an ENCODING parameter; any other bare
            // word, such as a type like HOME, gets an empty key and is ignored.
            key = UpperAscii(value) == "QUOTED-PRINTABLE" || UpperAscii(value) == "BASE64"
                      ? "ENCODING"
                      : "";
        }
        const std::string upper = UpperAscii(value);
        if (key == "ENCODING") {
            // Each ENCODING parameter sets both flags, so the last one in the head decides.
            property.quotedPrintable = upper == "QUOTED-PRINTABLE";
            property.base64 = upper == "B" || upper == "BASE64";
        } else if (key == "CHARSET") {
            // The charset keeps its letter case when handed to the converter.
            property.charset = value;
        } else if (key == "VALUE") {
            property.valueType = upper;
        } else if (key == "X-APPLE-OMIT-YEAR") {
            property.omitYear = value;
        }
    }
    return property;
}

// Holds one card at a time: BEGIN:VCARD starts a fresh Person, END finishes it, and lines outside
// a card are skipped. Only the first FN, NICKNAME and N of a card count, plus the first BDAY that
// parses, while each EMAIL adds an address.
class VCardReader {
  public:
    explicit VCardReader(FileText text) : m_text(std::move(text)) {}

    ContactFile Read() {
        ContactFile file;
        file.encoding = m_text.encoding;
        file.kind = ContactFile::Kind::VCard;
        for (const Line& line : LogicalLines(m_text.bytes)) Take(line, file);
        // A card still open at the end is kept but marked CutOff, so its contacts are refused with
        // that reason.
        if (m_inCard) Finish(ContactDamage::CutOff, file);
        return file;
    }

  private:
    void Take(const Line& line, ContactFile& file) {
        const std::string_view text = line.text;
        const size_t colon = ValueColon(text);
        // A line without a value colon warns only inside a card and only when it is not blank.
        if (colon == std::string_view::npos) {
            if (m_inCard && !TrimSpacesAndTabs(text).empty())
                file.warnings.push_back(Warning(line.number, "no colon, passed over"));
            return;
        }
        const Property property = ReadHead(text.substr(0, colon));
        const std::string_view value = text.substr(colon + 1);
        // BEGIN of any other object does not start a card; inside a card it is not among the read
        // properties and is passed over.
        if (property.name == "BEGIN" &&
            EqualsIgnoringAsciiCase(TrimSpacesAndTabs(value), "VCARD")) {
            // A second BEGIN before END closes the earlier card as CutOff instead of merging the
            // two.
            if (m_inCard) Finish(ContactDamage::CutOff, file);
            m_inCard = true;
            m_card = Person();
            m_card.line = line.number;
            return;
        }
        if (!m_inCard) return;
        // END closes the card whatever its value.
        if (property.name == "END") {
            Finish(ContactDamage::None, file);
            return;
        }
        static const std::array<const char*, 5> kRead = {"FN", "N", "NICKNAME", "EMAIL", "BDAY"};
        // Properties outside this list are ignored without a warning.
        if (std::find(kRead.begin(), kRead.end(), property.name) == kRead.end()) return;
        if (property.base64) {
            file.warnings.push_back(Warning(line.number, property.name + " in base64 is not read"));
            return;
        }
        std::string_view raw = value;
        std::optional<std::string> unquoted;
        if (property.quotedPrintable) {
            unquoted = DecodeQuotedPrintable(value);
            // A broken quoted-printable birthday is simply dropped, whereas any other broken field
            // marks the whole card damaged, so every contact from it is refused.
            if (!unquoted) {
                if (property.name == "BDAY") return;
                m_card.damage = ContactDamage::BadQuotedPrintable;
                return;
            }
            raw = *unquoted;
        }
        std::string charset = m_text.charset;
        // A CHARSET parameter is used only when the converter accepts it, tested by converting
        // empty text, and never in a file read from UTF-16, whose bytes are already UTF-8.
        if (!property.charset.empty() && !m_text.utf16) {
            if (codepage::ToUtf8From(property.charset, ""))
                charset = property.charset;
            else
                file.warnings.push_back(Warning(line.number, "unknown charset " + property.charset +
                                                                 ", read as " + m_text.charset));
        }
        // Quoted-printable decoding comes before the charset conversion, since its escapes stand
        // for bytes in that charset.
        const std::string decoded = Decode(raw, charset);
        Person& card = m_card;
        if (property.name == "FN") {
            // FN and NICKNAME take only their first value; a NICKNAME list "Ming,Xiao" gives
            // "Ming".
            if (card.fullName.empty()) card.fullName = UnescapeText(decoded)[0];
        } else if (property.name == "NICKNAME") {
            if (card.nickname.empty()) card.nickname = UnescapeText(decoded, ',')[0];
        } else if (property.name == "N") {
            // N is family;given;additional and so on. Padding to three parts lets a short N such
            // as "Wang" leave given and middle empty, and an N with a family or given name blocks
            // any later N.
            if (!card.family.empty() || !card.given.empty()) return;
            std::vector<std::string> parts = UnescapeText(decoded, ';');
            parts.resize(std::max<size_t>(parts.size(), 3));
            card.family = parts[0];
            card.given = parts[1];
            card.middle = parts[2];
        } else if (property.name == "EMAIL") {
            AddAddress(UnescapeText(decoded)[0], card.addresses);
        } else if (property.name == "BDAY" && property.valueType != "TEXT" && !card.birthday) {
            card.birthday = ParseContactBirthday(decoded);
            // X-APPLE-OMIT-YEAR names the year written in place of a missing one: with the
            // parameter 1900, the value 1900-03-12 becomes 12 March with year 0.
            if (!card.birthday) {
                file.warnings.push_back(Warning(line.number, "birthday not understood"));
            } else if (!property.omitYear.empty() &&
                       std::to_string(card.birthday->year) == property.omitYear) {
                card.birthday->year = 0;  // a stand-in year for "no year"
            }
        }
    }

    // Damage already on the card, such as bad quoted-printable, stays unless a new kind is given.
    void Finish(ContactDamage damage, ContactFile& file) {
        if (damage != ContactDamage::None) m_card.damage = damage;
        AddContacts(m_card, file.contacts);
        m_inCard = false;
    }

    FileText m_text;
    Person m_card;
    // m_card means something only while this is true; BEGIN resets it.
    bool m_inCard = false;
};

// ---- CSV ----

struct Record {
    // line is the physical line the record starts on; quoteNotClosed is set when a quoted field
    // ran to the end of the text.
    std::vector<std::string> fields;
    size_t line = 0;
    bool quoteNotClosed = false;
};

// The first line's most frequent separator outside quotes, a comma when none is there.
char SeparatorOf(std::string_view text) {
    // Only the first line is counted, and separators inside quotes are not. Ties go to the comma,
    // then the semicolon over the tab: with three commas and three semicolons the comma wins.
    std::map<char, size_t> counts;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) break;
        if (!quoted && (c == ',' || c == ';' || c == '\t')) ++counts[c];
    }
    char best = ',';
    for (const char c : {';', '\t'})
        if (counts[c] > counts[best]) best = c;
    return best;
}

// RFC 4180 and what exporters do besides: a quoted field may hold separators, doubled quotes
// and line breaks (CR LF, LF or CR); text after a closing quote is kept; a quote inside an
// unquoted field is a character.
std::vector<Record> ReadCsv(std::string_view text) {
    std::vector<Record> records;
    const char separator = SeparatorOf(text);
    size_t line = 1;
    size_t at = 0;
    const auto lineEnd = [&](size_t i) { return text[i] == '\r' || text[i] == '\n'; };
    const auto skipLineEnd = [&] {
        // CR LF is one break. line grows by one per break, including breaks inside quoted fields,
        // so record.line stays the physical line.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
    };
    while (at < text.size()) {
        Record record;
        record.line = line;
        for (;;) {
            std::string field;
            // Only a quote at the very start of a field opens a quoted section.
            if (at < text.size() && text[at] == '"') {
                ++at;
                for (;;) {
                    // The text ended inside quotes: the field keeps what was read and the record
                    // is flagged.
                    if (at >= text.size()) {
                        record.quoteNotClosed = true;
                        break;
                    }
                    if (text[at] == '"') {
                        // A doubled quote stands for one quote character: "a""b" gives a"b.
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    // A line break inside quotes is kept as written, so CR LF stays two bytes in
                    // the field.
                    if (lineEnd(at)) {
                        const size_t before = at;
                        skipLineEnd();
                        field.append(text.substr(before, at - before));
                        continue;
                    }
                    field += text[at++];
                }
            }
            while (at < text.size() && text[at] != separator && !lineEnd(at)) field += text[at++];
            record.fields.push_back(std::move(field));
            if (at < text.size() && text[at] == separator) {
                ++at;
                continue;
            }
            // A break or the end of text ends the record; a separator just before it has already
            // added an empty last field. An empty line becomes a record of one empty field.
            if (at < text.size()) skipLineEnd();
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

enum class Column { Ignored, FullName, Given, Middle, Family, Nickname, Email, Birthday };

// The header names of the exports, lower case. Gmail: Name, Given Name, Additional Name,
// Family Name, Nickname, Birthday, "E-mail 1 - Value" (its "E-mail 1 - Type" is a label; a
// value may hold several addresses joined by " ::: "); its newer export First Name, Middle
// Name, Last Name and "E-mail 1 - Label". Outlook: First Name, Middle Name, Last Name,
// Nickname, Birthday, "E-mail Address", "E-mail 2 Address" (its "E-mail Display Name" is
// text shown beside the address, and "E-mail Type" says SMTP), and in Chinese 名, 中间名, 姓,
// 昵称, 生日, 电子邮件地址, 电子邮件显示名称. QQ Mail: 姓名, 电子邮件 or 邮箱, 生日. NetEase: 姓名,
// 邮件地址 or 电子邮件, 生日. Any header naming mail (e-mail, email, 邮件, 邮箱) is an address
// column unless it names its type, label or display text, so numbered columns of further
// addresses are read whatever their number.
Column ColumnOf(std::string_view header) {
    static const std::map<std::string, Column, std::less<>> kNames = {
        {"name", Column::FullName},
        {"full name", Column::FullName},
        {"display name", Column::FullName},
        {"姓名", Column::FullName},
        {"名字", Column::FullName},
        {"全名", Column::FullName},
        {"显示名称", Column::FullName},
        {"联系人", Column::FullName},
        {"联系人姓名", Column::FullName},
        {"given name", Column::Given},
        {"first name", Column::Given},
        {"名", Column::Given},
        {"additional name", Column::Middle},
        {"middle name", Column::Middle},
        {"中间名", Column::Middle},
        {"family name", Column::Family},
        {"last name", Column::Family},
        {"surname", Column::Family},
        {"姓", Column::Family},
        {"nickname", Column::Nickname},
        {"昵称", Column::Nickname},
        {"birthday", Column::Birthday},
        {"birth date", Column::Birthday},
        {"date of birth", Column::Birthday},
        {"生日", Column::Birthday},
        {"出生日期", Column::Birthday},
    };
    // Exact names match first, after trimming and folding ASCII case; Chinese headers match as
    // written.
    const std::string name = FoldAsciiCase(TrimSpacesAndTabs(header));
    if (auto it = kNames.find(name); it != kNames.end()) return it->second;
    const auto holds = [&](std::string_view what) { return name.find(what) != std::string::npos; };
    // Otherwise a header naming mail is an address column unless it also names a type, label or
    // display text: "E-mail 2 Address" is Email, "E-mail 1 - Type" is Ignored.
    const bool mail = holds("e-mail") || holds("email") || holds("邮件") || holds("邮箱");
    const bool aboutAddress = holds("type") || holds("label") || holds("display") ||
                              holds("类型") || holds("标签") || holds("显示");
    return mail && !aboutAddress ? Column::Email : Column::Ignored;
}

// The part of a person's name a column gives, null for other columns.
std::string Person::*NamePartOf(Column column) {
    // Member pointers let ReadContactCsv fill any name part through one branch.
    static const std::map<Column, std::string Person::*> kParts = {
        {Column::FullName, &Person::fullName}, {Column::Given, &Person::given},
        {Column::Middle, &Person::middle},     {Column::Family, &Person::family},
        {Column::Nickname, &Person::nickname},
    };
    const auto it = kParts.find(column);
    return it == kParts.end() ? nullptr : it->second;
}

// Gmail joins the addresses of one field with " ::: "; other exports use ";" or ",".
void AddAddresses(std::string_view field, std::vector<std::string>& addresses) {
    std::string text(field);
    // Both ":::" and commas become ";", so "a ::: b" splits into "a " and " b", which AddAddress
    // trims; empty pieces between separators add nothing.
    ReplaceAll(text, ":::", ";");
    std::replace(text.begin(), text.end(), ',', ';');
    size_t start = 0;
    for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
        AddAddress(std::string_view(text).substr(start, end - start), addresses);
    AddAddress(std::string_view(text).substr(start), addresses);
}

bool BlankRecord(const Record& record) {
    // A record is blank when each of its fields is empty or only spaces and tabs.
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& field) { return TrimSpacesAndTabs(field).empty(); });
}

ContactFile ReadContactCsv(const FileText& source) {
    ContactFile file;
    file.encoding = source.encoding;
    // The whole file is converted at once, since CSV names no charset of its own.
    const std::string text = Decode(source.bytes, source.charset);
    const std::vector<Record> records = ReadCsv(text);
    // The header is the first record that is not blank, so leading empty lines are skipped.
    auto header = std::find_if_not(records.begin(), records.end(), BlankRecord);
    if (header == records.end()) return file;
    std::vector<Column> columns;
    for (const auto& name : header->fields) columns.push_back(ColumnOf(name));
    // Without a mail column file.kind is left as it was built, which LoadContactFile reports as
    // neither format.
    if (std::find(columns.begin(), columns.end(), Column::Email) == columns.end()) return file;
    file.kind = ContactFile::Kind::Csv;
    for (auto record = header + 1; record != records.end(); ++record) {
        // Blank rows are skipped unless an unclosed quote ran through them, so that damage is
        // still reported.
        if (BlankRecord(*record) && !record->quoteNotClosed) continue;
        Person person;
        person.line = record->line;
        if (record->quoteNotClosed) person.damage = ContactDamage::QuoteNotClosed;
        // Fields past the header's columns are ignored, and rows shorter than the header just
        // leave parts empty.
        for (size_t i = 0; i < record->fields.size() && i < columns.size(); ++i) {
            const std::string_view field = TrimSpacesAndTabs(record->fields[i]);
            if (field.empty()) continue;
            if (columns[i] == Column::Email) {
                AddAddresses(field, person.addresses);
            } else if (columns[i] == Column::Birthday) {
                // The first birthday that parses wins; a later birthday column is tried only while
                // none has.
                if (person.birthday) continue;
                person.birthday = ParseContactBirthday(field);
                // Outlook's way of writing no birthday.
                if (!person.birthday && field != "0/0/00")
                    file.warnings.push_back(Warning(record->line, "birthday not understood"));
            } else if (std::string Person::*part = NamePartOf(columns[i])) {
                // For a name part the first non-empty column wins, e.g. when both "Name" and
                // "Display Name" map to FullName.
                if ((person.*part).empty()) person.*part = field;
            }
        }
        // Each row gives one contact per address, or one without an address.
        AddContacts(person, file.contacts);
    }
    return file;
}

bool HoldsVCard(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t start = at;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        // A line beginning with BEGIN:VCARD in any letter case, after spaces or tabs, makes the
        // text a vCard file. Lines are found by LF, so a file using lone CRs is checked only at
        // its start.
        if (StartsWithIgnoringAsciiCase(text.substr(start), "BEGIN:VCARD")) return true;
        at = text.find('\n', at);
        if (at == std::string_view::npos) break;
        ++at;
    }
    return false;
}

// ---- Birthdays ----

// Digits only, at most nine of them.
std::optional<int> Number(std::string_view text) {
    // At most nine digits keeps the value within int; a sign, a blank or an empty string fails.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<ContactBirthday> CheckedBirthday(int year, int month, int day) {
    // Year 0 means no year, and years run up to 9999; a 29 February passes without a year but
    // fails in 2023.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    // Without a year, 29 February is a birthday like any other.
    if (day > DaysInMonth(year == 0 ? 2000 : year, month)) return std::nullopt;
    return ContactBirthday{year, month, day};
}

}  // namespace

// The year is padded to four digits and followed by "-", or replaced by "--" when absent: {985, 3,
// 12} gives "0985-03-12" and {0, 3, 12} gives "--03-12".
std::string FormatContactBirthday(const ContactBirthday& birthday) {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    std::string year = "--";
    if (birthday.year) {
        year = std::to_string(birthday.year);
        year.insert(0, 4 - std::min<size_t>(4, year.size()), '0');
        year += '-';
    }
    return year + two(birthday.month) + "-" + two(birthday.day);
}

std::optional<ContactBirthday> ParseContactBirthday(std::string_view input) {
    std::string text(TrimSpacesAndTabs(input));
    // A time part is cut off at "T": "1985-03-12T00:00:00Z" becomes "1985-03-12".
    if (const size_t time = text.find('T'); time != std::string::npos) text.resize(time);
    // 年 and 月 become slashes and 日 is dropped: "1985年3月12日" becomes "1985/3/12".
    ReplaceAll(text, "年", "/");
    ReplaceAll(text, "月", "/");
    ReplaceAll(text, "日", "");
    // A leading "--" means no year; "--0312" and "--03-12" both must leave exactly four digits
    // once dashes are removed.
    if (text.rfind("--", 0) == 0) {
        std::string monthDay = text.substr(2);
        monthDay.erase(std::remove(monthDay.begin(), monthDay.end(), '-'), monthDay.end());
        if (monthDay.size() != 4) return std::nullopt;
        const auto month = Number(monthDay.substr(0, 2)), day = Number(monthDay.substr(2));
        if (!month || !day) return std::nullopt;
        return CheckedBirthday(0, *month, *day);
    }
    // Eight digits are the form yyyymmdd: "19850312".
    if (text.size() == 8 && Number(text)) {
        return CheckedBirthday(*Number(text.substr(0, 4)), *Number(text.substr(4, 2)),
                               *Number(text.substr(6)));
    }
    // Otherwise the text splits at '-', '/' or '.'; two parts are a month and day and get a "0"
    // year in front, so "3/12" becomes "0/3/12".
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == '-' || c == '/' || c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() == 2) parts.insert(parts.begin(), "0");  // 3月12日
    if (parts.size() != 3) return std::nullopt;
    std::array<std::optional<int>, 3> numbers;
    for (size_t i = 0; i < 3; ++i) numbers[i] = Number(parts[i]);
    // Every part must be digits. A four-digit first part, or the "0" put in front above, is read
    // year, month, day.
    if (!numbers[0] || !numbers[1] || !numbers[2]) return std::nullopt;
    // Year first, else (as the English exports write it) month, day, year.
    if (parts[0].size() == 4 || parts[0] == "0")
        return CheckedBirthday(*numbers[0], *numbers[1], *numbers[2]);
    // A four-digit last part is month/day/year: "3/12/1985". Anything else, including a two-digit
    // year as in "3/12/85", is not understood.
    if (parts[2].size() == 4) return CheckedBirthday(*numbers[2], *numbers[0], *numbers[1]);
    return std::nullopt;
}

ContactFile ParseVCards(std::string_view bytes) { return VCardReader(ReadFileText(bytes)).Read(); }

ContactFile ParseContactCsv(std::string_view bytes) { return ReadContactCsv(ReadFileText(bytes)); }

ContactFile ParseContactFile(std::string_view bytes) {
    FileText text = ReadFileText(bytes);
    // vCard is chosen by content; anything else goes to CSV, whose header test decides whether the
    // file holds contacts at all.
    if (HoldsVCard(text.bytes)) return VCardReader(std::move(text)).Read();
    return ReadContactCsv(text);
}

std::vector<ListChange> ContactImportPreview::Changes() const {
    std::vector<ListChange> changes;
    // Each added contact gives one change, and one more when it has a birthday.
    changes.reserve(added.size());
    for (const auto& contact : added) {
        changes.push_back(
            ListChange::Add(ListId::Contacts, JoinTwoPartEntry(contact.name, contact.address)));
        if (const auto& birthday = contact.birthday) {
            // A birthday becomes a Gregorian yearly date named 生日 under the contact's address,
            // with its year or 0.
            const YearlyDate day{YearlyDate::Calendar::Gregorian, birthday->month, birthday->day};
            changes.push_back(
                ListChange::Add(ListId::ContactDates,
                                FormatContactDate({contact.address, contactdatetext::kBirthday, day,
                                                   birthday->year})));
        }
    }
    return changes;
}

namespace {

bool HasControl(std::string_view text) {
    return HasControlCharacter(text) || HasC1ControlCharacter(text);
}

std::optional<ContactRefusal> RefusalOf(const ImportedContact& contact) {
    // The checks run in this order, so a contact gets only the first reason that applies: damage,
    // undecodable text, then address problems, then name problems.
    if (contact.damage != ContactDamage::None) return ContactRefusal::Damaged;
    if (codepage::HasUndecodableBytes(contact.name) ||
        codepage::HasUndecodableBytes(contact.address))
        return ContactRefusal::Undecodable;
    if (contact.address.empty()) return ContactRefusal::NoAddress;
    // Bars, spaces and control characters are refused in an address.
    if (contact.address.find_first_of("| ") != std::string::npos || HasControl(contact.address))
        return ContactRefusal::BadAddress;
    if (contact.address.find('@') == std::string::npos) return ContactRefusal::AddressWithoutAt;
    // The entry dialog refuses the same: the bar would move the split of the line.
    if (contact.name.find('|') != std::string::npos) return ContactRefusal::BarInName;
    if (HasControl(contact.name)) return ContactRefusal::ControlInName;
    return std::nullopt;
}

}  // namespace

std::optional<ContactFile> LoadContactFile(const std::filesystem::path& path, std::string& error) {
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    // The size is checked before reading, so an oversized file is refused without its contents
    // being read; a directory gets the read error.
    if (failed || std::filesystem::is_directory(path, failed)) {
        error = "无法读取文件：" + path.string();
        return std::nullopt;
    }
    if (size > kMaxContactFileBytes) {
        error = "文件太大，不像是联系人文件：" + path.string();
        return std::nullopt;
    }
    // The read itself is capped at the same limit.
    const auto bytes = ReadFileBytes(path, kMaxContactFileBytes);
    if (!bytes) {
        error = "无法读取文件：" + path.string();
        return std::nullopt;
    }
    ContactFile file = ParseContactFile(*bytes);
    // An unrecognised file is an error, whereas a recognised file with no contacts is returned as
    // it is.
    if (file.kind == ContactFile::Kind::Unknown) {
        error = "这个文件既不是vCard文件，也不是第一行写明电子邮件列的CSV文件：" + path.string();
        return std::nullopt;
    }
    return file;
}

std::string ContactRefusalText(const ImportedContact& contact, ContactRefusal refusal) {
    std::string why;
    switch (refusal) {
        case ContactRefusal::Damaged:
            // BadQuotedPrintable and None share the general text for damaged content.
            switch (contact.damage) {
                case ContactDamage::CutOff:
                    why = "文件在这张名片中间结束了（没有END:VCARD）";
                    break;
                case ContactDamage::QuoteNotClosed:
                    why = "这里的引号没有结束，文件其余部分都在引号里";
                    break;
                case ContactDamage::BadQuotedPrintable:
                case ContactDamage::None:
                    why = "内容已损坏";
                    break;
            }
            break;
        case ContactRefusal::Undecodable:
            why = "含有无法识别的文字";
            break;
        case ContactRefusal::NoAddress:
            why = "没有邮件地址";
            break;
        case ContactRefusal::AddressWithoutAt:
            why = "邮件地址中没有“@”";
            break;
        case ContactRefusal::BadAddress:
            why = "邮件地址中有“|”、空格或控制字符";
            break;
        case ContactRefusal::BarInName:
            why = "名字中有“|”";
            break;
        case ContactRefusal::ControlInName:
            why = "名字中有换行、制表符或其他控制字符";
            break;
    }
    // The reason follows the contact's starting line, e.g. "第12行：没有邮件地址".
    return "第" + std::to_string(contact.line) + "行：" + why;
}

ContactImportPreview PreviewContactImport(const ContactFile& file, const TextList& contacts) {
    // Every address already there, letters' case ignored, with the line holding it.
    std::map<std::string, std::string> known;
    for (const auto& entry : contacts)
        known.emplace(FoldAsciiCase(TrimSpaces(SplitTwoPartEntry(entry).address)), entry);
    ContactImportPreview preview;
    for (const auto& contact : file.contacts) {
        if (auto refusal = RefusalOf(contact)) {
            preview.refused.push_back({contact, *refusal});
            continue;
        }
        // Imported addresses go into the same map, so a second copy of an address in the file is
        // listed as existing, pointing at the line the first copy will add.
        auto [it, added] = known.emplace(FoldAsciiCase(contact.address),
                                         JoinTwoPartEntry(contact.name, contact.address));
        if (added)
            preview.added.push_back(contact);
        else
            preview.existing.push_back({contact, it->second});
    }
    return preview;
}

namespace {

std::string EscapeText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Backslash, comma and semicolon get a backslash; CR is dropped and LF becomes the two
        // characters "\n", so "a\r\nb" gives "a\nb".
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Lines longer than 75 bytes go on in lines starting with a space, never inside a character.
std::string Folded(std::string_view line) {
    std::string out;
    // The first line holds 75 bytes, and each continuation 74 so that with its leading space it is
    // 75 too.
    size_t limit = 75;
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (cut == 0) cut = limit;  // no character starts there: not UTF-8, cut anywhere
        out.append(line.substr(0, cut)).append("\r\n ");
        line.remove_prefix(cut);
        limit = 74;
    }
    return out.append(line).append("\r\n");
}

}  // namespace

std::string ExportVCards(const TextList& contacts, const TextList& dates) {
    std::string out;
    for (const auto& entry : contacts) {
        const TwoPartEntry parts = SplitTwoPartEntry(entry);
        // Entries with a blank address are left out, and a blank name falls back to the address.
        const std::string address = TrimSpaces(parts.address);
        if (address.empty()) continue;
        const std::string name = IsBlank(parts.name) ? address : parts.name;
        out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
        out += Folded("FN:" + EscapeText(name));
        out += Folded("EMAIL:" + EscapeText(address));
        // A vCard's birthday is a Gregorian one.
        for (const ContactDate& date : DatesOf(dates, address)) {
            // Only the first Gregorian birthday of the address is written; dates with other names
            // and lunar ones are left out.
            if (date.name != contactdatetext::kBirthday ||
                date.date.calendar != YearlyDate::Calendar::Gregorian)
                continue;
            char text[16];
            // With a year the date is written yyyymmdd, without one --mmdd, both forms
            // ParseContactBirthday reads back: 1985, 3, 12 gives "19850312".
            if (date.year > 0)
                std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.date.month,
                              date.date.day);
            else
                std::snprintf(text, sizeof text, "--%02d%02d", date.date.month, date.date.day);
            out += std::string("BDAY:") + text + "\r\n";
            break;
        }
        out += "END:VCARD\r\n";
    }
    return out;
}

}  // namespace velmora
