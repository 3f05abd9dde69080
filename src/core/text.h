#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small text helpers every layer shares. Text is UTF-8; the ASCII-only functions leave every
// other byte as it is.
namespace velmora {

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string FoldAsciiCase(std::string_view text);

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// A C0 control character or DEL.
inline bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}
bool HasControlCharacter(std::string_view text);

// Empty after removing leading and trailing spaces (U+0020 only; tabs are content).
bool IsBlank(std::string_view text);

// Leading and trailing spaces removed.
std::string TrimSpaces(std::string_view text);
// Without the spaces and tabs at both ends.
std::string_view TrimSpacesAndTabs(std::string_view text);

// Every occurrence of `what` replaced, scanning left to right; replaced text is not scanned again.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with);

// A whole number in decimal digits (a leading "-" allowed) within [min, max], else nothing.
std::optional<long> ParseWholeNumber(std::string_view text, long min, long max);

}  // namespace velmora
