// List files and catalogues as read from dat/: code page bytes decoded, split into items, put in
// their lists, and written back.
#include <algorithm>
#include <string>

#include "core/codepage.h"
#include "core/collation.h"
#include "core/listfiles.h"
#include "core/textlist.h"
#include "fuzzcheck.h"
#include "mail/cardtemplate.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::string text = codepage::ToUtf8(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(text));
    FUZZ_CHECK(text.size() <= 3 * bytes.size());
    // Bytes that are no code page text are kept: the text writes back as the file was.
    FUZZ_CHECK(codepage::FromUtf8(text) == bytes);

    const std::vector<std::string> items = ParseListText(text);
    size_t itemBytes = 0;
    for (const std::string& item : items) {
        // Records end at LF (or CR LF); a CR standing alone is part of its record.
        FUZZ_CHECK(item.find('\n') == std::string::npos);
        FUZZ_CHECK(item.find_first_not_of(' ') != std::string::npos);
        FUZZ_CHECK(text.find(item) != std::string::npos);
        itemBytes += item.size();
    }
    FUZZ_CHECK(itemBytes <= text.size());

    // Written and read again, a list keeps its items; the file ends with its blank line, and is
    // whole code page text when the file read was.
    TextList added(TextList::Order::Added);
    added.AddAll(items);
    const std::string written = codepage::FromUtf8(FormatListText(added));
    if (fuzz::IsCodePageText(bytes)) FUZZ_CHECK(fuzz::IsCodePageText(written));
    FUZZ_CHECK(written.size() >= 2 && written.substr(written.size() - 2) == "\r\n");
    FUZZ_CHECK(ParseListText(codepage::ToUtf8(written)) == items);

    // A sorted list holds the same items, each in its place.
    TextList sorted(TextList::Order::Sorted);
    sorted.AddAll(items);
    FUZZ_CHECK(sorted.size() == items.size());
    FUZZ_CHECK(std::is_permutation(sorted.begin(), sorted.end(), items.begin(), items.end()));
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int order = collation::Compare(sorted[i - 1], sorted[i]);
        FUZZ_CHECK(order <= 0);
        FUZZ_CHECK(collation::Compare(sorted[i], sorted[i - 1]) == -order);
    }

    // The same text as a catalogue: each item is a name and, after its first "|", a value.
    const Catalogue catalogue = ParseCatalogue(text);
    FUZZ_CHECK(catalogue.names.size() == items.size());
    FUZZ_CHECK(catalogue.values.size() == items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(catalogue.names[i].find('|') == std::string::npos);
        const bool hasBar = items[i].find('|') != std::string::npos;
        FUZZ_CHECK(items[i] == catalogue.names[i] + (hasBar ? "|" + catalogue.values[i] : ""));
    }
    return 0;
}
