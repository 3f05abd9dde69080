#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text.h"

// Searching inside text. Positions are 1-based byte positions in the UTF-8 text, 0 for "not
// found"; every searched keyword of the harvester is ASCII, so a match never splits a character.
// Case-insensitive comparison folds ASCII letters only.
namespace velmora {

enum class Compare { Exact, IgnoreCase };

struct FindResult {
    bool found = false;
    size_t position = 0;  // 1-based, 0 when not found
};

// The first occurrence of find at or after the 1-based position start.
FindResult FindFirst(std::string_view text, std::string_view find, Compare mode, size_t start = 1);
// Non-overlapping occurrences from the left; 0 for an empty find.
size_t CountOf(std::string_view text, std::string_view find, Compare mode);
// The text before the last occurrence of find; empty when it does not occur.
std::string LeftOfLast(std::string_view text, std::string_view find, Compare mode);
// The text after the first occurrence of find; when it does not occur, the whole text if keep is
// set, else empty.
std::string RightOfFirst(std::string_view text, std::string_view find, Compare mode, bool keep);

// Every occurrence of from replaced by to, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       Compare mode);

// A case-insensitive search for an ASCII keyword over long texts (Horspool's skip table), for
// the page analysis, which scans pages of many megabytes.
class AsciiKeywordSearcher {
  public:
    explicit AsciiKeywordSearcher(std::string_view keyword);
    // 0-based offset of the first occurrence at or after from, or npos.
    size_t Find(std::string_view text, size_t from = 0) const;
    size_t size() const { return m_folded.size(); }

  private:
    std::string m_folded;  // lower case
    size_t m_skip[256];
};

// A C1 control character (U+0080 to U+009F) in UTF-8 text: some terminals act on these as
// they do on ESC and the C0 characters.
bool HasC1ControlCharacter(std::string_view text);
// The length of the control character at the start of UTF-8 text (1 for C0 and DEL, 2 for C1),
// 0 when the text starts with none.
size_t ControlCharacterAt(std::string_view text);
// Every CR LF, and every lone CR or LF, replaced by one space: the text fits on one line of a
// list file.
std::string WithoutLineBreaks(std::string_view text);

}  // namespace velmora
