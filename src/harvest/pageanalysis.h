#pragma once

#include <string>
#include <string_view>

// Finding the Flash animation a page embeds.
namespace velmora {

// The received page with every space, double quote, apostrophe and "=" removed, so that
// attribute syntax becomes runs of letters ("paramnamemovievalueflash/card.swf"). The page is
// searched as bytes: the keywords are ASCII, and none of the removed bytes can be part of a
// multi-byte character of the code page or of UTF-8.
std::string NormalisePage(std::string_view responseText);

struct PageAnalysis {
    enum class Outcome {
        NoFlash,  // neither a movie parameter nor a source attribute
        Failed,   // a marker without a following ".swf"
        // The text between "src" and ".swf" holds markup (<, >, quotes, whitespace): no card.
        NotAnAddress,
        Found,
    };
    Outcome outcome = Outcome::NoFlash;
    std::string found;    // the text taken from the page, before it is made absolute
    std::string address;  // found, made absolute against the page, with ".swf" appended
};

// Searches the normalised page: the first movie parameter wins; without one, the text between
// the last "src" before the first ".swf" after the first "src" and that ".swf", unless it holds
// markup the normalised text still shows (<, >, tabs, line breaks).
PageAnalysis AnalysePage(std::string_view pageText, std::string_view pageURL);
// The same on the page as received, which also shows the quotes and spaces the normalisation
// removed from a source candidate.
PageAnalysis AnalyseReceivedPage(std::string_view received, std::string_view pageURL);

}  // namespace velmora
