#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/liststore.h"
#include "core/textlist.h"

// Contacts brought into the address book from other programs' files, and the address book
// written out for them: vCard (2.1, 3.0, 4.0) and the CSV files mail services export.
namespace velmora {

// A birthday as another address book gives it; the year may be left out.
struct ContactBirthday {
    int year = 0;  // 0 when not given
    int month = 1;
    int day = 1;

    friend bool operator==(const ContactBirthday&, const ContactBirthday&) = default;
};

// "1985-03-12", or "--03-12" without the year.
std::string FormatContactBirthday(const ContactBirthday& birthday);

// A birthday as vCard (19850312, 1985-03-12, --0312, --03-12, a time after "T") and the CSV
// exports write it (1985/3/12, 3/12/1985, 1985年3月12日, 3月12日). Nothing for anything else or
// for a day the month does not have.
std::optional<ContactBirthday> ParseContactBirthday(std::string_view text);

// What was wrong with the record a contact came from, when it was damaged.
enum class ContactDamage {
    None,
    CutOff,              // the file ends inside a card (no END:VCARD)
    QuoteNotClosed,      // a CSV field's quote is never closed: the rest of the file is in it
    BadQuotedPrintable,  // a name or an address whose quoted-printable escapes are broken
};

// One address of one person of a file: a card with three addresses gives three, with the same
// name. The name is the nickname when the record has one (the address book's name is what a
// card greets), else the full name, else the name's parts put together, else what precedes
// the address's "@". Text is UTF-8; bytes that did not decode are kept escaped (see codepage).
struct ImportedContact {
    std::string name;
    std::string address;  // empty when the record has none
    std::optional<ContactBirthday> birthday;
    ContactDamage damage = ContactDamage::None;
    size_t line = 0;  // where the record starts in the file, from 1
};

struct ContactFile {
    enum class Kind { Unknown, VCard, Csv };
    Kind kind = Kind::Unknown;
    std::string encoding;  // what the text was read as: UTF-8, UTF-16, GB18030
    std::vector<ImportedContact> contacts;
    // What was passed over: "line 7: no colon". A line passed over costs no contact.
    std::vector<std::string> warnings;
};

// vCard 2.1, 3.0 and 4.0: FN, N, NICKNAME, EMAIL (each a contact), BDAY; folded lines,
// quoted-printable values and CHARSET parameters. Text without a charset is UTF-8 when the
// whole file reads as UTF-8, else GB18030. Everything else a card holds is passed over.
ContactFile ParseVCards(std::string_view bytes);

// A CSV export whose header row names its columns (see the column table in the source); the
// separator is the first line's comma, semicolon or tab. Kind Unknown when the header names no
// e-mail column.
ContactFile ParseContactCsv(std::string_view bytes);

// Either, by the file's content: vCard when a line starts with BEGIN:VCARD, else CSV.
ContactFile ParseContactFile(std::string_view bytes);

// Larger files are not read: an address book of a hundred thousand contacts is far smaller.
inline constexpr uint64_t kMaxContactFileBytes = 32u << 20;
// A contact file from the disk, of either kind; nothing, and why in Chinese in `error`, when it
// cannot be read, is too large, or is neither kind.
std::optional<ContactFile> LoadContactFile(const std::filesystem::path& path, std::string& error);

// Why a contact is not taken.
enum class ContactRefusal {
    Damaged,      // see the contact's damage
    Undecodable,  // its name or address holds bytes that did not decode
    NoAddress,    // no e-mail address
    AddressWithoutAt,
    BadAddress,     // "|", a space or a control character in the address
    BarInName,      // "|" would move the split of the address book's line
    ControlInName,  // a line break, a tab or another control character
};

// Why a contact is not taken, as the import window says it: "第7行：名字中有“|”".
std::string ContactRefusalText(const ImportedContact& contact, ContactRefusal refusal);

// What an import would do to the address book.
struct ContactImportPreview {
    struct Existing {
        ImportedContact contact;
        std::string entry;  // the address book's line (or the file's earlier one) with the address
    };
    struct Refused {
        ImportedContact contact;
        ContactRefusal refusal;
    };
    std::vector<ImportedContact> added;
    std::vector<Existing> existing;
    std::vector<Refused> refused;

    // The address book's lines to add (name "|" address), and the birthdays of those contacts.
    std::vector<ListChange> Changes() const;
};

// Sorts the file's contacts: refused, already in the address book (its address with letters'
// case ignored, or earlier in the file), or to be added.
ContactImportPreview PreviewContactImport(const ContactFile& file, const TextList& contacts);

// The address book as vCard 4.0, one card a line of it (FN the name, else the address; EMAIL;
// BDAY, a Gregorian birthday kept in `dates`), UTF-8, CR LF, long lines folded.
std::string ExportVCards(const TextList& contacts, const TextList& dates = TextList());

}  // namespace velmora
