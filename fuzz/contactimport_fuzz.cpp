// Contact files from other programs (vCard, CSV): parsed, sorted against an address book, and
// what would be added written out as vCard and read back.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collections/contactimport.h"
#include "collections/twopartentry.h"
#include "core/codepage.h"
#include "core/date.h"
#include "core/text.h"
#include "core/textlist.h"
#include "fuzzcheck.h"

using namespace velmora;

// Reads any bytes as a contact file, sorts its contacts against a small address book, and writes
// the contacts that would be added out as vCard and back in; a FUZZ_CHECK that fails aborts with
// the input kept.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);
    const ContactFile file = ParseContactFile(bytes);
    if (file.kind == ContactFile::Kind::Unknown) FUZZ_CHECK(file.contacts.empty());
    for (const auto& contact : file.contacts) {
        FUZZ_CHECK(fuzz::IsUtf8(contact.name));
        FUZZ_CHECK(fuzz::IsUtf8(contact.address));
        FUZZ_CHECK(contact.line >= 1);
        if (!contact.address.empty()) {
            FUZZ_CHECK(!contact.name.empty());
            FUZZ_CHECK(contact.address.front() != ' ' && contact.address.back() != ' ');
        }
        // A birthday without a year is checked against 2000, a leap year, so 29 February with no
        // year passes: DaysInMonth(2000, 2) gives 29.
        if (const auto& birthday = contact.birthday) {
            FUZZ_CHECK(birthday->month >= 1 && birthday->month <= 12);
            FUZZ_CHECK(birthday->day >= 1 &&
                       birthday->day <=
                           DaysInMonth(birthday->year ? birthday->year : 2000, birthday->month));
            // Formatting a birthday and parsing that text must give the same birthday back.
            FUZZ_CHECK(ParseContactBirthday(FormatContactBirthday(*birthday)) == birthday);
        }
    }

    // Every contact lands in one group; what is added is a line the address book can hold.
    TextList book(TextList::Order::Sorted);
    // One entry is a name and an address joined by "|", the other a bare address; both addresses
    // seed the set below.
    book.AddAll({"老李|li@example.com", "lone@example.com"});
    const ContactImportPreview preview = PreviewContactImport(file, book);
    FUZZ_CHECK(preview.added.size() + preview.existing.size() + preview.refused.size() ==
               file.contacts.size());
    std::set<std::string> addresses = {"li@example.com", "lone@example.com"};
    for (const auto& contact : preview.added) {
        FUZZ_CHECK(contact.damage == ContactDamage::None);
        FUZZ_CHECK(contact.name.find('|') == std::string::npos);
        FUZZ_CHECK(!HasControlCharacter(contact.name) && !HasControlCharacter(contact.address));
        FUZZ_CHECK(contact.address.find_first_of("| ") == std::string::npos);
        FUZZ_CHECK(contact.address.find('@') != std::string::npos);
        FUZZ_CHECK(!codepage::HasUndecodableBytes(contact.name + contact.address));
        FUZZ_CHECK(addresses.insert(FoldAsciiCase(contact.address)).second);
    }
    for (const auto& existing : preview.existing) {
        // Takes the book entry's address part, so a match is found whether or not the entry has a
        // name.
        const std::string known = SplitTwoPartEntry(existing.entry).address;
        FUZZ_CHECK(EqualsIgnoringAsciiCase(TrimSpaces(known), existing.contact.address));
    }

    // Written out as vCard, the added contacts read back as they are.
    TextList added(TextList::Order::Added);
    std::vector<std::pair<std::string, std::string>> expected;
    // The name and address pairs are kept in the order of the changes; the list in added order
    // exports them in that same order, so the comparison at the end can be exact.
    for (const auto& change : preview.Changes()) {
        const TwoPartEntry entry = SplitTwoPartEntry(change.line);
        expected.emplace_back(entry.name, entry.address);
        added.Add(change.line);
    }
    const ContactFile back = ParseVCards(ExportVCards(added));
    FUZZ_CHECK(back.warnings.empty());
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& contact : back.contacts) {
        FUZZ_CHECK(contact.damage == ContactDamage::None);
        read.emplace_back(contact.name, contact.address);
    }
    FUZZ_CHECK(read == expected);
    return 0;
}
