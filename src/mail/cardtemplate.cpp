/*
 * Builds a card's HTML page from a record. The style's scrambled template is read from exm/,
 * unscrambled and decoded. Its marked sections are kept or dropped for what the record holds, then
 * its placeholders are replaced from the record and the paper and music catalogues, with the page
 * size checked before each replacing step. RenderCard does all of this from the files each time;
 * CardRenderer::Render rereads the same files but decodes and parses again only when their bytes
 * differ. CardText and TextOfMarkup give the mail's plain-text part, and UnreadableCardFiles lists
 * inputs that exist but cannot be read.
 */
#include "mail/cardtemplate.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/codepage.h"
#include "core/listfiles.h"
#include "core/text.h"

namespace velmora {
namespace {

constexpr std::string_view kTemplateSuffix = ".exm";

// The size of the text once every occurrence of a word is replaced.
size_t SizeAfterReplacing(const std::string& text, std::string_view word, std::string_view value) {
    // Counts non-overlapping matches left to right, restarting after each one. For text "aaa",
    // word "aa" and value "bbbb", count is 1 and the size is 3 - 2 + 4 = 5.
    size_t count = 0;
    for (size_t found = text.find(word); found != std::string::npos;
         found = text.find(word, found + word.size()))
        ++count;
    return text.size() - count * word.size() + count * value.size();
}

// The entry at a stored position; empty when the position is not a number or lies outside.
std::string_view EntryAt(const std::vector<std::string>& entries, std::string_view indexField) {
    const std::optional<int> index = ParseIndexField(indexField);
    // With three entries, " 2 " gives the third entry, while "3" and "-1" give the empty text.
    if (!index || *index < 0 || static_cast<size_t>(*index) >= entries.size()) return {};
    return entries[static_cast<size_t>(*index)];
}

// The template file of a style; nothing for a name that could lead outside exm/.
std::optional<std::string> TemplatePath(std::string_view style) {
    // A refused name gives no path, so ReadTemplateFile returns no bytes and tooLarge stays false.
    if (!IsSafeFileName(style)) return std::nullopt;
    return "exm/" + std::string(style) + std::string(kTemplateSuffix);
}

// A template file over twice the limit is not read at all: reading drops only key characters
// and the spaces at the ends, and decoding never shrinks the rest, so its page is too large.
bool TemplateTooLarge(std::uintmax_t fileSize, size_t maxBytes) { return fileSize / 2 > maxBytes; }

// The record's style template, its path and bytes: no bytes for a missing or unreadable file or
// a style name that is not a safe file name; `tooLarge` for a file no page within maxBytes could
// come from, which is not read.
struct TemplateFile {
    std::string path;
    std::optional<std::string> bytes;
    bool tooLarge = false;
};
TemplateFile ReadTemplateFile(const AppDir& dir, const std::vector<std::string>& styles,
                              const CardRecord& record, size_t maxBytes) {
    const std::optional<std::string> path = TemplatePath(EntryAt(styles, record.styleIndex));
    if (!path) return {};
    const std::filesystem::path file = dir.Resolve(*path);
    std::error_code error;
    // The error_code form does not throw. When the size cannot be taken, the file is still read
    // and ReadFileBytes decides the outcome.
    const std::uintmax_t fileSize = std::filesystem::file_size(file, error);
    // With maxBytes at 64 MiB, a 130 MiB file halves to 65 MiB, is over the limit and is not read.
    // A 128 MiB file is read.
    if (!error && TemplateTooLarge(fileSize, maxBytes)) return {*path, std::nullopt, true};
    return {*path, ReadFileBytes(file)};
}

bool IsBlankText(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Without blanks and line breaks at both ends.
std::string TrimBlank(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The page from a style's template text, its sections settled for the card first.
CardPage FillCard(std::string_view templateText, const CardCatalogues& catalogues,
                  const CardRecord& record, size_t maxBytes) {
    // Sections are settled on the template before any record text goes in.
    return FillTemplate(KeepCardSections(templateText, record.flashUrl,
                                         EntryAt(catalogues.music.values, record.musicIndex),
                                         record.recipientNick, record.senderNick),
                        catalogues, record, maxBytes);
}

// A character reference ("&amp;", "&#20320;", "&#x4f60;") at the start of the text as UTF-8,
// and its length; nothing when it is none this knows.
std::optional<std::pair<std::string, size_t>> CharacterReference(std::string_view text) {
    const size_t semicolon = text.find(';');
    // The name between "&" and ";" must be short: ";" may lie at most at index 10 of the text
    // starting at "&". "&#x10FFFF;" has its ";" at 9.
    if (semicolon == std::string_view::npos || semicolon > 10) return std::nullopt;
    const std::string name = FoldAsciiCase(text.substr(1, semicolon - 1));
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [word, value] : kNamed) {
        if (name == word) return std::pair{std::string(value), semicolon + 1};
    }
    // A numeric form needs "#" and, further down, at least one digit.
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x';
    uint32_t code = 0;
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // Checked after every digit, so the value stays far below the uint32_t range.
        if (code > 0x10FFFF) return std::nullopt;
    }
    // Control codes and surrogate halves are refused, and the "&" is then kept as text.
    if (code < 0x20 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    std::string utf8;
    // "&#x4f60;" gives code 0x4F60. That falls in the three-byte branch: bytes E4 BD A0, with a
    // length of 8.
    if (code < 0x80) {
        utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
        utf8 += static_cast<char>(0xC0 | (code >> 6));
        utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (code >> 12));
        utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (code >> 18));
        utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
    return std::pair{utf8, semicolon + 1};
}

}  // namespace

std::string ReplaceInOrder(std::string text, std::span<const PlaceholderStep> steps) {
    // A later step also searches what an earlier step inserted.
    for (const auto& [word, value] : steps) ReplaceAll(text, word, value);
    return text;
}

std::optional<std::string> ReplaceInOrderWithin(std::string text,
                                                std::span<const PlaceholderStep> steps,
                                                size_t maxBytes) {
    // A text already over the limit is refused before any step runs.
    if (text.size() > maxBytes) return std::nullopt;
    for (const auto& [word, value] : steps) {
        // Only a value longer than its word can make the text grow.
        if (value.size() > word.size() && SizeAfterReplacing(text, word, value) > maxBytes)
            return std::nullopt;
        ReplaceAll(text, word, value);
    }
    return text;
}

std::string ScrambleTemplateBytes(std::string_view bytes) {
    std::string result(bytes);
    // XOR with the same key twice gives the bytes back.
    for (char& byte : result) byte = static_cast<char>(byte ^ kTemplateKey);
    return result;
}

std::string ReadTemplateText(std::string_view scrambledBytes) {
    std::string bytes;
    bytes.reserve(scrambledBytes.size());
    // A byte that unscrambles to the key is dropped. The key is below every trail byte of the
    // code page, so dropping it before decoding cannot split a character.
    for (char byte : scrambledBytes) {
        const char plain = static_cast<char>(byte ^ kTemplateKey);
        if (plain != kTemplateKey) bytes += plain;
    }
    // Decoded from the code page first, then trimmed at both ends.
    return TrimSpaces(codepage::ToUtf8(bytes));
}

std::vector<std::string> StyleList(const AppDir& dir) {
    std::vector<std::string> styles;
    for (std::string& file : dir.ListFiles("exm", kTemplateSuffix)) {
        // ListFiles was asked for this suffix, and it is cut off to leave the style name.
        file.resize(file.size() - kTemplateSuffix.size());
        // A name that cannot be opened safely is no style at all, so it takes no position.
        if (IsSafeFileName(file)) styles.push_back(std::move(file));
    }
    return styles;
}

Catalogue LoadCatalogue(const AppDir& dir, std::string_view relativePath) {
    const std::optional<std::string> text = dir.ReadText(relativePath);
    // A missing or unreadable file gives an empty catalogue, so every lookup in it gives the empty
    // text.
    if (!text) return {};
    return ParseCatalogue(*text);
}

Catalogue ParseCatalogue(std::string_view text) {
    Catalogue catalogue;
    for (const std::string& line : ParseListText(text)) {
        // Split at the first bar only: "a|b|c" gives name "a" and value "b|c". Names and values
        // always grow together, keeping their positions equal.
        const size_t bar = line.find('|');
        catalogue.names.push_back(line.substr(0, bar));
        catalogue.values.push_back(bar == std::string::npos ? std::string() : line.substr(bar + 1));
    }
    return catalogue;
}

CardCatalogues CardCatalogues::Load(const AppDir& dir) {
    return {StyleList(dir), LoadCatalogue(dir, kPaperCatalogue),
            LoadCatalogue(dir, kMusicCatalogue)};
}

CardPage FillTemplate(std::string text, const CardCatalogues& catalogues, const CardRecord& record,
                      size_t maxBytes) {
    // Order matters. Paper and music values are searched by every later step, and a greeting
    // holding the sender-nick word gets it replaced at the kqvryyy step.
    const std::array<PlaceholderStep, 12> steps = {{
        {"kqvrbbb", EntryAt(catalogues.papers.values, record.paperIndex)},
        {"kqvrmmm", EntryAt(catalogues.music.values, record.musicIndex)},
        {"kqvrxxx", record.recipientNick},
        {"kqvrttt", record.greeting},
        {"kqvryyy", record.senderNick},
        {"kqvrggg", record.flashUrl},
        {"kqvrfff", record.flashUrl},
        // The advertisement slots are always empty.
        {"guanggao1", {}},
        {"guanggao2", {}},
        {"guanggao3", {}},
        {"guanggao4", {}},
        {"guanggao5", {}},
    }};
    std::optional<std::string> page = ReplaceInOrderWithin(std::move(text), steps, maxBytes);
    // A refused page is empty with tooLarge set.
    if (!page) return {{}, true};
    return {std::move(*page), false};
}

std::string ApplyPlaceholders(std::string text, const CardCatalogues& catalogues,
                              const CardRecord& record) {
    return FillTemplate(std::move(text), catalogues, record).page;
}

CardPage RenderCard(const AppDir& dir, const CardCatalogues& catalogues, const CardRecord& record,
                    size_t maxBytes) {
    const TemplateFile file = ReadTemplateFile(dir, catalogues.styles, record, maxBytes);
    // Without bytes the page is empty, and tooLarge is true only when the size check refused the
    // file.
    if (!file.bytes) return {{}, file.tooLarge};
    return FillCard(ReadTemplateText(*file.bytes), catalogues, record, maxBytes);
}

bool IsWebAddress(std::string_view address) {
    // Only leading blanks are skipped, since the prefix test ignores what follows.
    const size_t start = address.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    address.remove_prefix(start);
    return StartsWithIgnoringAsciiCase(address, "http://") ||
           StartsWithIgnoringAsciiCase(address, "https://");
}

std::string KeepCardSections(std::string_view text, std::string_view flashUrl,
                             std::string_view music, std::string_view recipientNick,
                             std::string_view senderNick) {
    // Each pass works on the previous pass's result: web, then music, to and from.
    std::string kept = KeepWebSections(text, IsWebAddress(flashUrl));
    kept = KeepSections(kept, "music", !IsBlankText(music));
    kept = KeepSections(kept, "to", !IsBlankText(recipientNick));
    return KeepSections(kept, "from", !IsBlankText(senderNick));
}

std::string KeepWebSections(std::string_view text, bool webAddress) {
    return KeepSections(text, "web", webAddress);
}

std::string KeepSections(std::string_view text, std::string_view name, bool keep) {
    const std::string start = "<!--" + std::string(name) + "-->";
    const std::string end = "<!--/" + std::string(name) + "-->";
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    // Each new start marker is searched after the last end marker taken, so sections do not nest.
    // On "x<!--to-->A<!--/to-->y", keeping gives "xAy" and dropping gives "xy".
    for (size_t open = text.find(start); open != std::string_view::npos;
         open = text.find(start, from)) {
        const size_t inner = open + start.size();
        const size_t close = text.find(end, inner);
        // When a start marker has no end after it, the rest, this marker included, is appended
        // unchanged.
        if (close == std::string_view::npos) break;
        result.append(text.substr(from, open - from));
        if (keep) result.append(text.substr(inner, close - inner));
        from = close + end.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string TextOfMarkup(std::string_view markup) {
    std::string text;
    text.reserve(markup.size());
    for (size_t at = 0; at < markup.size();) {
        const char c = markup[at];
        if (c == '<') {
            const size_t close = markup.find('>', at);
            // A "<" with no ">" after it is kept as text with everything that follows.
            if (close == std::string_view::npos) {
                text.append(markup.substr(at));
                break;
            }
            // The tag's name, without "/" before it.
            std::string_view tag = markup.substr(at + 1, close - at - 1);
            if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
            // The name ends at a blank or "/", so "<br/>", "<br />" and "</p>" all count as
            // breaks.
            const size_t nameEnd = tag.find_first_of(" \t\r\n/");
            const std::string name = FoldAsciiCase(tag.substr(0, nameEnd));
            if (name == "br" || name == "p" || name == "div") text += "\r\n";
            at = close + 1;
        } else if (c == '&') {
            if (auto reference = CharacterReference(markup.substr(at))) {
                text += reference->first;
                at += reference->second;
            } else {
                text += c;
                ++at;
            }
        } else if (c == '\r' || c == '\n') {
            // A line break of the source is no line break of the page.
            if (text.empty() || text.back() != ' ') text += ' ';
            at += c == '\r' && at + 1 < markup.size() && markup[at + 1] == '\n' ? 2 : 1;
        } else {
            text += c;
            ++at;
        }
    }
    return text;
}

std::string CardText(const CardRecord& record) {
    std::vector<std::string> blocks;
    const auto add = [&](std::string block) {
        // Blank blocks are skipped, and the others are trimmed.
        if (!IsBlankText(block)) blocks.push_back(TrimBlank(block));
    };
    const std::string to = TrimBlank(TextOfMarkup(record.recipientNick));
    // The full-width colon is added only when the nickname has text.
    if (!to.empty()) add(to + "：");
    add(TextOfMarkup(record.greeting));
    add(TextOfMarkup(record.senderNick));
    std::string about = TrimBlank(record.subject);
    // The web address goes on its own line after the subject.
    if (IsWebAddress(record.flashUrl))
        about += (about.empty() ? "" : "\r\n") + TrimBlank(record.flashUrl);
    add(about);
    std::string text;
    // Blocks are joined by a blank line and the text ends in CR LF. Nick "Ann", greeting
    // "Hi<br>there" and sender "Bo" give "Ann：\r\n\r\nHi\r\nthere\r\n\r\nBo\r\n".
    for (const std::string& block : blocks) text += (text.empty() ? "" : "\r\n\r\n") + block;
    return text.empty() ? text : text + "\r\n";
}

std::string RenderCardPage(const AppDir& dir, const CardCatalogues& catalogues,
                           const CardRecord& record) {
    // Uses the default limit, kMaxCardPageBytes.
    return RenderCard(dir, catalogues, record).page;
}

void CardRenderer::Refresh(const char* relativePath, Bytes& last, Catalogue& catalogue) {
    Bytes bytes = m_dir.ReadBytes(relativePath);
    // Equal bytes, both missing included, leave the parsed catalogue as it is.
    if (bytes == last) return;
    // The catalogue is decoded from the code page before parsing, and then last is updated to the
    // new bytes.
    catalogue = bytes ? ParseCatalogue(codepage::ToUtf8(*bytes)) : Catalogue();
    last = std::move(bytes);
}

CardPage CardRenderer::Render(const CardRecord& record, size_t maxBytes) {
    // The style list is read again for every card, so an index always refers to the folder as it
    // is now.
    m_catalogues.styles = StyleList(m_dir);
    Refresh(kPaperCatalogue, m_paperBytes, m_catalogues.papers);
    Refresh(kMusicCatalogue, m_musicBytes, m_catalogues.music);
    TemplateFile file = ReadTemplateFile(m_dir, m_catalogues.styles, record, maxBytes);
    if (!file.bytes) return {{}, file.tooLarge};
    // A new path creates an entry with empty bytes, which any non-empty file differs from, so its
    // text is filled below.
    Template& cached = m_templates[file.path];
    if (cached.bytes != *file.bytes) {
        cached.text = ReadTemplateText(*file.bytes);
        cached.bytes = std::move(*file.bytes);
    }
    return FillCard(cached.text, m_catalogues, record, maxBytes);
}

std::vector<std::string> UnreadableCardFiles(const AppDir& dir, const CardCatalogues& catalogues,
                                             const CardRecord& record) {
    // The catalogues are always checked, and the template only when the style index gives a safe
    // name.
    std::vector<std::string> paths = {kPaperCatalogue, kMusicCatalogue};
    if (auto path = TemplatePath(EntryAt(catalogues.styles, record.styleIndex)))
        paths.push_back(std::move(*path));
    std::vector<std::string> unreadable;
    for (std::string& path : paths) {
        // A missing file is not listed; only one that exists and gives no bytes is.
        if (dir.Exists(path) && !dir.ReadBytes(path)) unreadable.push_back(std::move(path));
    }
    return unreadable;
}

}  // namespace velmora
