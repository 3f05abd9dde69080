#include "harvest/pageanalysis.h"

#include <array>

#include "core/codepage.h"
#include "harvest/stringsearch.h"
#include "harvest/urlfunctions.h"

namespace velmora {
namespace {

constexpr size_t npos = std::string_view::npos;

const AsciiKeywordSearcher& MovieParameter() {
    static const AsciiKeywordSearcher searcher("paramnamemovie");
    return searcher;
}
const AsciiKeywordSearcher& Source() {
    static const AsciiKeywordSearcher searcher("src");
    return searcher;
}
const AsciiKeywordSearcher& FlashExtension() {
    static const AsciiKeywordSearcher searcher(".swf");
    return searcher;
}

bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Pages come in the code page or in UTF-8; an address of ASCII characters is the same in both.
std::string DecodeFound(std::string_view bytes) {
    return IsUtf8(bytes) ? std::string(bytes) : codepage::ToUtf8(bytes);
}

// The bytes the normalisation removes.
constexpr std::array<bool, 256> kRemoved = [] {
    std::array<bool, 256> removed{};
    removed[' '] = removed['"'] = removed['\''] = removed['='] = true;
    return removed;
}();
inline bool IsRemoved(char c) { return kRemoved[static_cast<unsigned char>(c)]; }

// Removes the first occurrence of a keyword, in any letter case.
void RemoveFirst(std::string& text, std::string_view keyword) {
    const FindResult hit = FindFirst(text, keyword, Compare::IgnoreCase);
    if (hit.found) text.erase(hit.position - 1, keyword.size());
}

// Markup the normalisation leaves in the text: tags and whitespace other than spaces.
bool HoldsKeptMarkup(std::string_view text) {
    return text.find_first_of("<>\t\r\n\f\v") != std::string_view::npos;
}

// The offsets in the received text of the characters at two offsets (first <= second) of its
// normalised text, counted from the nearer end.
std::pair<size_t, size_t> ReceivedOffsets(std::string_view received, size_t normalisedSize,
                                          size_t first, size_t second) {
    std::pair<size_t, size_t> offsets{received.size(), received.size()};
    if (second <= normalisedSize / 2) {
        size_t kept = 0;
        for (size_t i = 0; i < received.size(); ++i) {
            if (IsRemoved(received[i])) continue;
            if (kept == first) offsets.first = i;
            if (kept == second) {
                offsets.second = i;
                break;
            }
            ++kept;
        }
    } else {
        size_t kept = normalisedSize;
        for (size_t i = received.size(); i-- > 0;) {
            if (IsRemoved(received[i])) continue;
            --kept;
            if (kept == second) offsets.second = i;
            if (kept == first) {
                offsets.first = i;
                break;
            }
        }
    }
    return offsets;
}

PageAnalysis Analyse(std::string_view pageText, std::string_view pageURL,
                     const std::string_view* received) {
    PageAnalysis result;
    std::string found;
    const size_t movie = MovieParameter().Find(pageText);
    if (movie == npos) {
        const size_t first = Source().Find(pageText);
        if (first == npos) return result;
        const size_t flash = FlashExtension().Find(pageText, first);
        if (flash == npos) {
            result.outcome = PageAnalysis::Outcome::Failed;
            return result;
        }
        // The last "src" before that ".swf": an image source before the Flash does not count.
        size_t last = first;
        for (size_t next = Source().Find(pageText, last + 3); next != npos && next < flash;
             next = Source().Find(pageText, last + 3)) {
            last = next;
        }
        // Markup between them means "src" and ".swf" belong to different things: a script's
        // source and a ".swf" in the text further on.
        bool markup = HoldsKeptMarkup(pageText.substr(last + 3, flash - last - 3));
        if (!markup && received) {
            const auto [begin, end] = ReceivedOffsets(*received, pageText.size(), last + 3, flash);
            markup = received->substr(begin, end - begin).find_first_of(" \"'") != npos;
        }
        if (markup) {
            result.outcome = PageAnalysis::Outcome::NotAnAddress;
            return result;
        }
        found = DecodeFound(pageText.substr(last + 3, flash - last - 3));
    } else {
        const size_t flash = FlashExtension().Find(pageText, movie);
        if (flash == npos) {
            result.outcome = PageAnalysis::Outcome::Failed;
            return result;
        }
        found = DecodeFound(pageText.substr(movie, flash - movie));
        RemoveFirst(found, "paramname");
        RemoveFirst(found, "movievalue");
    }
    result.outcome = PageAnalysis::Outcome::Found;
    result.address = ResolveURL(found, pageURL) + ".swf";
    result.found = std::move(found);
    return result;
}

}  // namespace

std::string NormalisePage(std::string_view responseText) {
    std::string page(responseText.size(), '\0');
    char* out = page.data();
    for (const char c : responseText) {
        *out = c;
        out += !IsRemoved(c);
    }
    page.resize(static_cast<size_t>(out - page.data()));
    return page;
}

PageAnalysis AnalysePage(std::string_view pageText, std::string_view pageURL) {
    return Analyse(pageText, pageURL, nullptr);
}

PageAnalysis AnalyseReceivedPage(std::string_view received, std::string_view pageURL) {
    return Analyse(NormalisePage(received), pageURL, &received);
}

}  // namespace velmora
