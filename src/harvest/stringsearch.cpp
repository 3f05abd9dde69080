/*
 * Byte-level substring search for the harvester. The private helpers Find, FindLast and SameAt
 * search by 0-based offset in Exact or IgnoreCase mode, and the public functions build on them:
 * FindFirst converts to and from 1-based positions, while CountOf and ReplaceAll step past each
 * whole match so that matches never overlap. AsciiKeywordSearcher builds a folded keyword and a
 * 256-entry Horspool skip table once in its constructor, so repeated Find calls over large texts
 * only read them. The control-character helpers test C0 and DEL through IsControlCharacter and
 * test C1 as the two-byte UTF-8 sequence 0xC2 0x80..0x9F.
 */
#include "harvest/stringsearch.h"

#include <algorithm>

namespace velmora {
namespace {

// Compares find against text from the 0-based offset at. The caller must keep at + find.size() <=
// text.size(), because the IgnoreCase loop indexes text without bounds checks.
bool SameAt(std::string_view text, size_t at, std::string_view find, Compare mode) {
    if (mode == Compare::Exact) return text.compare(at, find.size(), find) == 0;
    for (size_t i = 0; i < find.size(); ++i) {
        if (FoldAscii(text[at + i]) != FoldAscii(find[i])) return false;
    }
    return true;
}

// 0-based offset of the first occurrence at or after from, or npos.
size_t Find(std::string_view text, std::string_view find, Compare mode, size_t from) {
    // Exact mode defers to string_view::find, which returns from itself for an empty find whenever
    // from <= text.size().
    if (mode == Compare::Exact) return text.find(find, from);
    // Guards the unsigned loop bound below. An empty find matches at from whenever from <=
    // text.size().
    if (find.size() > text.size()) return std::string_view::npos;
    for (size_t at = from; at + find.size() <= text.size(); ++at) {
        if (SameAt(text, at, find, mode)) return at;
    }
    return std::string_view::npos;
}

size_t FindLast(std::string_view text, std::string_view find, Compare mode) {
    if (find.size() > text.size()) return std::string_view::npos;
    if (mode == Compare::Exact) return text.rfind(find);
    // Starts one past the last possible offset and post-decrements, so at runs down to 0 without
    // wrapping. For a text of 5 bytes and a find of 2, the offsets tried are 3, 2, 1, 0.
    for (size_t at = text.size() - find.size() + 1; at-- > 0;) {
        if (SameAt(text, at, find, mode)) return at;
    }
    return std::string_view::npos;
}

}  // namespace

FindResult FindFirst(std::string_view text, std::string_view find, Compare mode, size_t start) {
    // A start of 0 is treated as 1. A start of text.size() + 1, one past the end, is allowed, and
    // there only an empty find can match.
    if (start == 0) start = 1;
    if (start > text.size() + 1) return {};
    const size_t at = Find(text, find, mode, start - 1);
    if (at == std::string_view::npos) return {};
    // Converts back to 1-based, so a match at offset 0 reports position 1.
    return {true, at + 1};
}

size_t CountOf(std::string_view text, std::string_view find, Compare mode) {
    // An empty find would match at every offset without advancing, so it counts nothing.
    if (find.empty()) return 0;
    size_t count = 0;
    // Resumes after the whole match, so in "aaaa" the find "aa" counts 2, not 3.
    for (size_t at = Find(text, find, mode, 0); at != std::string_view::npos;
         at = Find(text, find, mode, at + find.size())) {
        ++count;
    }
    return count;
}

std::string LeftOfLast(std::string_view text, std::string_view find, Compare mode) {
    const size_t at = FindLast(text, find, mode);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(0, at));
}

std::string RightOfFirst(std::string_view text, std::string_view find, Compare mode, bool keep) {
    const size_t at = Find(text, find, mode, 0);
    if (at == std::string_view::npos) return keep ? std::string(text) : std::string();
    // Skips the match itself: for "a=b=c" and "=", the result is "b=c".
    return std::string(text.substr(at + find.size()));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       Compare mode) {
    // With an empty from, start would never advance and the loop would not end, so the text comes
    // back unchanged.
    if (from.empty()) return std::string(text);
    std::string result;
    // The input size is only a guess; result grows past it when to is longer than from.
    result.reserve(text.size());
    size_t start = 0;
    for (size_t at = Find(text, from, mode, 0); at != std::string_view::npos;
         at = Find(text, from, mode, start)) {
        result.append(text.substr(start, at - start));
        result.append(to);
        // Continues after the replaced match, so inserted text is never rescanned: replacing "a"
        // by "aa" in "aa" gives "aaaa".
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// Stores the keyword folded to lower case and builds the Horspool table. Each byte's skip is the
// distance from its last occurrence among the first n-1 keyword bytes to the keyword's end, and n
// for bytes absent there. Upper-case letters get the skip of their lower-case form, so the table
// works on unfolded text. For "card": c→3, a→2, r→1, every other byte→4.
AsciiKeywordSearcher::AsciiKeywordSearcher(std::string_view keyword) {
    m_folded.reserve(keyword.size());
    for (char c : keyword) m_folded += FoldAscii(c);
    const size_t n = m_folded.size();
    // With an empty keyword every entry is 1, so no skip is ever zero.
    std::fill(std::begin(m_skip), std::end(m_skip), n == 0 ? 1 : n);
    for (size_t i = 0; i + 1 < n; ++i) {
        const auto lower = static_cast<unsigned char>(m_folded[i]);
        m_skip[lower] = n - 1 - i;
        if (lower >= 'a' && lower <= 'z') m_skip[lower - 32] = n - 1 - i;
    }
}

size_t AsciiKeywordSearcher::Find(std::string_view text, size_t from) const {
    const size_t n = m_folded.size();
    // An empty keyword matches at from itself, provided from lies within the text.
    if (n == 0) return from <= text.size() ? from : std::string_view::npos;
    // Rejects texts shorter than the keyword before the subtraction, which would otherwise wrap
    // around.
    if (text.size() < n || from > text.size() - n) return std::string_view::npos;
    const char* data = text.data();
    const char first = m_folded[0];
    if (first < 'a' || first > 'z') {
        // A keyword that starts with a caseless byte (".swf"): the library's byte search finds
        // the candidates far faster than a skip table with a short keyword.
        const std::string_view rest = std::string_view(m_folded).substr(1);
        // first is not a letter, so only its exact byte can match. Candidates past text.size() - n
        // cannot hold the keyword, and the loop ends there.
        for (size_t at = text.find(first, from);
             at != std::string_view::npos && at <= text.size() - n; at = text.find(first, at + 1)) {
            size_t i = 0;
            while (i < rest.size() && FoldAscii(data[at + 1 + i]) == rest[i]) ++i;
            if (i == rest.size()) return at;
        }
        return std::string_view::npos;
    }
    const char last = m_folded[n - 1];
    // end is the last offset at which the keyword still fits.
    const size_t end = text.size() - n;
    size_t at = from;
    while (at <= end) {
        const char c = data[at + n - 1];
        // Checks the window's last byte first, then compares backwards toward the window's start.
        if (FoldAscii(c) == last) {
            size_t i = n - 1;
            while (i > 0 && FoldAscii(data[at + i - 1]) == m_folded[i - 1]) --i;
            if (i == 0) return at;
        }
        // Shifts by the skip of the window's last text byte, whether or not it matched. This lines
        // that byte up with its last earlier occurrence in the keyword, or moves the window past
        // it entirely.
        at += m_skip[static_cast<unsigned char>(c)];
    }
    return std::string_view::npos;
}

size_t ControlCharacterAt(std::string_view text) {
    if (text.empty()) return 0;
    if (IsControlCharacter(text[0])) return 1;
    // C1 controls U+0080..U+009F are encoded in UTF-8 as 0xC2 followed by 0x80..0x9F.
    if (static_cast<unsigned char>(text[0]) == 0xC2 && text.size() > 1) {
        const auto second = static_cast<unsigned char>(text[1]);
        if (second >= 0x80 && second <= 0x9F) return 2;
    }
    return 0;
}

bool HasC1ControlCharacter(std::string_view text) {
    // Only a 0xC2 lead byte can start a C1 character, so the scan jumps between those bytes and
    // accepts only a two-byte result.
    for (size_t at = text.find('\xC2'); at != std::string_view::npos;
         at = text.find('\xC2', at + 1)) {
        if (ControlCharacterAt(text.substr(at)) == 2) return true;
    }
    return false;
}

std::string WithoutLineBreaks(std::string_view text) {
    // CR LF pairs are replaced first, so each pair becomes one space rather than two.
    std::string result = ReplaceAll(text, "\r\n", " ", Compare::Exact);
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return result;
}

}  // namespace velmora
