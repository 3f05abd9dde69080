/*
 * Byte-level text helpers for ASCII case folding and comparison, trimming, control-character
 * checks, replacement and whole-number parsing.
 */
#include "core/text.h"

#include <algorithm>
#include <charconv>

namespace velmora {

std::string FoldAsciiCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The size check comes first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

// Empty text also counts as blank.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string_view TrimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string TrimSpaces(std::string_view text) {
    // Only U+0020 is trimmed: "  a b " gives "a b", and text that is empty or all spaces gives an
    // empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    // An empty pattern would match everywhere, so it leaves the text unchanged.
    if (what.empty()) return;
    size_t found = text.find(what);
    if (found == std::string::npos) return;
    // Built anew rather than replaced in place, so many replacements stay linear.
    std::string result;
    // This is only an estimate: a longer replacement gets room for four of them, and the string
    // still grows beyond that when needed.
    result.reserve(text.size() + (with.size() > what.size() ? with.size() * 4 : 0));
    size_t start = 0;
    // Each search starts after the previous match, so matches never overlap: replacing "aa" with
    // "b" in "aaa" gives "ba".
    for (; found != std::string::npos; found = text.find(what, start)) {
        result.append(text, start, found - start);
        result.append(with);
        start = found + what.size();
    }
    result.append(text, start, std::string::npos);
    // Swapped in, so text changes only when at least one match was found.
    text.swap(result);
}

std::optional<long> ParseWholeNumber(std::string_view text, long min, long max) {
    long value = 0;
    // std::from_chars accepts no leading spaces or plus sign, and reports a value beyond the range
    // of long as an error, so such text gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, as in "12a", also reject the text.
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace velmora
