// A card as sending makes it: the first line is a record line as the outbox holds it, the rest
// a style template as its writer has it before packing. The template is packed and read, the
// record rendered into it, and the mail for the record's first recipient built.
#include <algorithm>
#include <array>
#include <string>

#include "core/codepage.h"
#include "fuzzcheck.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"
#include "platform/random.h"
#include "support/doubles.h"

using namespace velmora;

namespace {

// Small enough to keep each run quick; the limit is the same code at any size.
constexpr size_t kPageLimit = 16 << 10;

constexpr std::array<std::string_view, 12> kWords = {
    "kqvrbbb", "kqvrmmm",   "kqvrxxx",   "kqvrttt",   "kqvryyy",   "kqvrggg",
    "kqvrfff", "guanggao1", "guanggao2", "guanggao3", "guanggao4", "guanggao5"};

CardCatalogues Catalogues() {
    CardCatalogues catalogues;
    catalogues.styles = {"a"};
    catalogues.papers = {{"白色", "粉红", "空"}, {"#ffffff", "粉红kqvrttt", ""}};
    catalogues.music = {{"无音乐", "春天"}, {"", "http://m.example.com/s.mp3?kqvrbbb"}};
    return catalogues;
}

// The replacement done the plain way, remembering where each byte came from: a placeholder may
// be left in the page only where it holds inserted text or spans the place where a word was
// taken out.
struct Model {
    static constexpr uint8_t kInserted = 1;    // the byte came from a value
    static constexpr uint8_t kSeamBefore = 2;  // a word was replaced right before the byte

    std::string text;
    std::vector<uint8_t> flags;
    size_t largest = 0;  // the largest the text was at any step

    explicit Model(std::string_view templ)
        : text(templ), flags(templ.size(), 0), largest(templ.size()) {}

    void Replace(std::string_view word, std::string_view value) {
        std::string nextText;
        std::vector<uint8_t> nextFlags;
        bool seam = false;
        const auto keep = [&](size_t from, size_t to) {
            if (from == to) return;
            nextText.append(text, from, to - from);
            const size_t first = nextFlags.size();
            nextFlags.insert(nextFlags.end(), flags.begin() + static_cast<ptrdiff_t>(from),
                             flags.begin() + static_cast<ptrdiff_t>(to));
            if (seam) nextFlags[first] |= kSeamBefore;
            seam = false;
        };
        size_t at = 0;
        for (size_t found; (found = text.find(word, at)) != std::string::npos;
             at = found + word.size()) {
            keep(at, found);
            nextText.append(value);
            nextFlags.insert(nextFlags.end(), value.size(), kInserted | kSeamBefore);
            seam = true;
        }
        keep(at, text.size());
        text = std::move(nextText);
        flags = std::move(nextFlags);
        largest = std::max(largest, text.size());
    }

    bool Allowed(size_t at, size_t length) const {
        for (size_t i = at; i < at + length; ++i) {
            if ((flags[i] & kInserted) || (i > at && (flags[i] & kSeamBefore))) return true;
        }
        return false;
    }
};

std::string_view EntryAt(const std::vector<std::string>& entries, std::string_view field) {
    const std::optional<int> index = ParseIndexField(field);
    if (!index || *index < 0 || static_cast<size_t>(*index) >= entries.size()) return {};
    return entries[static_cast<size_t>(*index)];
}

void CheckRecord(std::string_view line, const CardRecord& record) {
    // A line of exactly ten fields, each ended by its "|", is the fields joined again.
    if (std::count(line.begin(), line.end(), '|') == 10 && line.ends_with('|')) {
        std::string joined;
        for (const std::string* field :
             {&record.sendDate, &record.subject, &record.recipients, &record.recipientNick,
              &record.flashUrl, &record.musicIndex, &record.paperIndex, &record.greeting,
              &record.senderNick, &record.styleIndex})
            joined += *field + "|";
        FUZZ_CHECK(joined == line);
    }
}

void CheckMessage(const MimeInput& input, const MimeMessage& message, bool cleanInput) {
    const std::string bytes = message.Bytes();
    if (cleanInput) FUZZ_CHECK(fuzz::IsCodePageText(bytes));
    FUZZ_CHECK(bytes.ends_with("\r\n.\r\n"));
    // The data ends at its last line only; every line ends with CR LF and fits the transport.
    FUZZ_CHECK(bytes.find("\r\n.\r\n") == bytes.size() - 5);
    size_t start = 0;
    bool inHeader = true;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);
        const std::string_view line(bytes.data() + start, end - start);
        FUZZ_CHECK(line.size() <= 998);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        if (line.empty()) inHeader = false;
        // Nothing from the card starts a header line of its own.
        if (inHeader)
            FUZZ_CHECK(line.front() == ' ' || line.front() == '\t' ||
                       line.find(':') != std::string_view::npos);
        start = end + 2;
    }
    FUZZ_CHECK(bytes.starts_with("From:"));
    // In code page bytes: a byte that is no UTF-8 becomes a four-byte character there.
    const auto gb = [](const std::string& text) { return codepage::FromUtf8(text).size(); };
    const size_t inputs = gb(input.userName) * 2 + gb(input.mailDomain) + gb(input.recipient) * 2 +
                          gb(input.subject) + gb(input.page) + gb(input.text);
    FUZZ_CHECK(bytes.size() <= 3 * inputs + 2048);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    const std::string_view line = fuzz::TakeLine(input);
    const CardRecord record = ParseCardRecord(line);
    CheckRecord(line, record);

    const std::string text = ReadTemplateText(ScrambleTemplateBytes(input));
    const CardCatalogues catalogues = Catalogues();
    const CardPage page = FillTemplate(text, catalogues, record, kPageLimit);

    Model model(text);
    const std::array<std::string_view, 12> values = {
        EntryAt(catalogues.papers.values, record.paperIndex),
        EntryAt(catalogues.music.values, record.musicIndex),
        record.recipientNick,
        record.greeting,
        record.senderNick,
        record.flashUrl,
        record.flashUrl,
        {},
        {},
        {},
        {},
        {}};
    for (size_t i = 0; i < kWords.size() && model.largest <= kPageLimit; ++i)
        model.Replace(kWords[i], values[i]);

    // Refused exactly when the page passes the limit on its way.
    FUZZ_CHECK(page.tooLarge == (model.largest > kPageLimit));
    if (page.tooLarge) {
        FUZZ_CHECK(page.page.empty());
        return 0;
    }
    FUZZ_CHECK(page.page == model.text);
    FUZZ_CHECK(page.page.size() <= kPageLimit);
    for (std::string_view word : kWords) {
        for (size_t at = page.page.find(word); at != std::string::npos;
             at = page.page.find(word, at + 1))
            FUZZ_CHECK(model.Allowed(at, word.size()));
    }

    MimeInput mime;
    mime.userName = record.senderNick;
    mime.mailDomain = "163.com";
    mime.recipient = record.recipients.substr(0, record.recipients.find(';'));
    mime.subject = record.subject;
    mime.page = page.page;
    mime.text = CardText(record);
    // Either transport: 8-bit text as it is, or every text part in base64.
    mime.eightBit = size % 2 == 0;
    mime.date.date = {2026, 3, 5};
    mime.date.epochSeconds = 1772674200;
    ScriptedRandomSource random({0.1, 0.5, 0.9});
    // Bytes of the template that were no code page text go out as they came.
    const bool cleanInput = fuzz::IsCodePageText(input) && fuzz::IsTypedUtf8(line);
    CheckMessage(mime, BuildMimeMessage(mime, random), cleanInput);
    return 0;
}
