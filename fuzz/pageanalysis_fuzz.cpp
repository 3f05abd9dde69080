// AnalysePage on any page text: the first line is the page's address, the rest the page as the
// server sent it.
#include <string>

#include "core/codepage.h"
#include "fuzzcheck.h"
#include "harvest/pageanalysis.h"
#include "harvest/stringsearch.h"

using namespace velmora;

namespace {

// The plain search the keyword searcher must agree with.
size_t NaiveFind(std::string_view text, std::string_view keyword, size_t from) {
    const std::string lower = fuzz::LowerAscii(text);
    return from > lower.size() ? std::string::npos : lower.find(keyword, from);
}

// U+F700..U+F7FF in UTF-8: EF 9C 80 to EF 9F BF.
bool HoldsByteCharacters(std::string_view utf8) {
    for (size_t at = utf8.find('\xEF'); at != std::string_view::npos;
         at = utf8.find('\xEF', at + 1)) {
        if (at + 1 < utf8.size() && (static_cast<unsigned char>(utf8[at + 1]) & 0xFC) == 0x9C)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    const std::string_view url = fuzz::TakeLine(input);
    const std::string_view response = input;

    const std::string page = NormalisePage(response);
    FUZZ_CHECK(page.size() <= response.size());
    FUZZ_CHECK(page.find_first_of(" \"'=") == std::string::npos);

    for (const char* keyword : {"src", ".swf", "paramnamemovie"}) {
        const AsciiKeywordSearcher searcher(keyword);
        for (size_t from : {size_t{0}, page.size() / 3, page.size()})
            FUZZ_CHECK(searcher.Find(page, from) == NaiveFind(page, keyword, from));
    }

    const PageAnalysis analysis = AnalysePage(page, url);
    const bool hasMarker =
        fuzz::ContainsNoCase(page, "paramnamemovie") || fuzz::ContainsNoCase(page, "src");
    switch (analysis.outcome) {
        case PageAnalysis::Outcome::NoFlash:
            FUZZ_CHECK(!hasMarker);
            FUZZ_CHECK(analysis.address.empty());
            break;
        case PageAnalysis::Outcome::Failed:
        case PageAnalysis::Outcome::NotAnAddress:
            FUZZ_CHECK(hasMarker);
            FUZZ_CHECK(analysis.address.empty());
            break;
        case PageAnalysis::Outcome::Found:
            FUZZ_CHECK(hasMarker && fuzz::ContainsNoCase(page, ".swf"));
            FUZZ_CHECK(analysis.address.ends_with(".swf"));
            // The address goes into a list file whole, in the code page when the page was in
            // the code page or in UTF-8 (and its address was text, as a task's always is). A
            // character of U+F700..U+F7FF stands for one byte that is no code page text and is
            // written as that byte, so an address holding one is not held to that.
            if (fuzz::IsUtf8(url) && !HoldsByteCharacters(analysis.address) &&
                (fuzz::IsCodePageText(response) || fuzz::IsTypedUtf8(response)))
                FUZZ_CHECK(fuzz::IsCodePageText(codepage::FromUtf8(analysis.address)));
            // The found text is decoded from the page (three bytes at most for one byte) and
            // made absolute against the page's address.
            FUZZ_CHECK(analysis.found.size() <= 3 * page.size());
            FUZZ_CHECK(analysis.address.size() <= analysis.found.size() + url.size() + 5);
            break;
    }

    // On the page as received, which still shows quotes and spaces: the same outcome, except
    // that a source address found above may turn out to hold markup.
    const PageAnalysis received = AnalyseReceivedPage(response, url);
    if (analysis.outcome == PageAnalysis::Outcome::Found &&
        received.outcome == PageAnalysis::Outcome::NotAnAddress) {
        FUZZ_CHECK(received.address.empty());
    } else {
        FUZZ_CHECK(received.outcome == analysis.outcome);
        FUZZ_CHECK(received.address == analysis.address);
        FUZZ_CHECK(received.found == analysis.found);
    }
    return 0;
}
