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
        Found,
    };
    Outcome outcome = Outcome::NoFlash;
    std::string found;    // the text taken from the page, before it is made absolute
    std::string address;  // found, made absolute against the page, with ".swf" appended
};

// Searches the normalised page: the first movie parameter wins; without one, the text between
// the last "src" before the first ".swf" after the first "src" and that ".swf".
PageAnalysis AnalysePage(std::string_view pageText, std::string_view pageURL);

}  // namespace velmora
