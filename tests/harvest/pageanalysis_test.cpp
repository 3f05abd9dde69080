/*
 * Checks the search for the first Flash address in a page. NormalisePage strips attribute syntax,
 * and AnalysePage searches normalised text and resolves what it finds against the page address.
 * AnalyseReceivedPage does both on the received text and reports the found text as it appears
 * there. There are four outcomes: an address was found; a source marker and a later .swf were
 * found but the text between them cannot be an address; a marker was found with no .swf after it;
 * or no marker was found at all.
 */
#include "harvest/pageanalysis.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace velmora {
namespace {

using Outcome = PageAnalysis::Outcome;

// Quotes, "=" and spaces are removed; tabs and line breaks stay.
TEST(NormalisePage, RemovesAttributeSyntaxOnly) {
    EXPECT_EQ(NormalisePage("<PARAM NAME=\"Movie\" VALUE='a b.swf'>\t\r\n"),
              "<PARAMNAMEMovieVALUEab.swf>\t\r\n");
    EXPECT_EQ(NormalisePage(""), "");
    // GB18030 double-byte characters never hold the removed bytes.
    const std::string gb = test::Gb("贺卡 = 卡");
    EXPECT_EQ(NormalisePage(gb), test::Gb("贺卡卡"));
}

// found is the text between the marker and ".swf" as it stands in the received page, with its
// quotes gone; address is that text resolved with ".swf" added back.
struct Case {
    const char* name;
    std::string page;  // as received, before normalisation
    Outcome outcome;
    std::string found;
    std::string address;
};

TEST(AnalysePage, FindsTheFirstFlash) {
    // Relative finds resolve against the /a/ directory of this page.
    const char* pageURL = "http://h/a/p.htm";
    const Case cases[] = {
        {"movie parameter", "<param name=\"movie\" value=\"flash/card.swf\">", Outcome::Found,
         "flash/card", "http://h/a/flash/card.swf"},
        {"keywords in capitals", "<PARAM NAME=Movie VALUE=../f/card.swf>", Outcome::Found,
         "../f/card", "http://h/f/card.swf"},
        {"image source before the embed source",
         "<img src=\"pic.gif\"> text <embed src=\"f/card.swf\" width=300>", Outcome::Found,
         "f/card", "http://h/a/f/card.swf"},
        {"movie parameter wins over an earlier embed",
         "<embed src=e/first.swf><object><param name=movie value=p/second.swf></object>",
         Outcome::Found, "p/second", "http://h/a/p/second.swf"},
        {"several animations give the first", "<embed src=/one.swf><embed src=/two.swf>",
         Outcome::Found, "/one", "http://h/one.swf"},
        {"a query after .swf is not part of the address",
         "<embed src=\"http://cdn.example/x/card.swf?v=1\">", Outcome::Found,
         "http://cdn.example/x/card", "http://cdn.example/x/card.swf"},
        {"letter case of the address is kept", "<EMBED SRC=F/C.SWF>", Outcome::Found, "F/C",
         "http://h/a/F/C.swf"},
        {"a line break between name and value", "<param name=\"movie\"\r\nvalue=\"f/c.swf\">",
         Outcome::Found, "movie\r\nvaluef/c", "http://h/a/movie\r\nvaluef/c.swf"},
        {"attribute syntax around the address", "<embed src = 'f/card.swf' >", Outcome::Found,
         "f/card", "http://h/a/f/card.swf"},
        {"unrelated text between src and .swf", "<p>the src is here, see a.swf</p>",
         Outcome::NotAnAddress, "", ""},
        {"a script's source, then .swf in the text",
         "<script src=\"http://H/a.js\"></script> this page mentions flash files like my.swf",
         Outcome::NotAnAddress, "", ""},
        {"tags without spaces", "<img src=a.gif><b>my.swf</b>", Outcome::NotAnAddress, "", ""},
        {"a quote inside", "<embed src='a\"b.swf'>", Outcome::NotAnAddress, "", ""},
        {"a tab inside", "<embed src=\"a\tb.swf\">", Outcome::NotAnAddress, "", ""},
        {"a line break inside", "<embed src=\"a\r\nb.swf\">", Outcome::NotAnAddress, "", ""},
        {"source without a .swf after it", "<script src=\"menu.js\"></script>", Outcome::Failed, "",
         ""},
        {".swf only before the first src", "a.swf <img src=x.gif>", Outcome::Failed, "", ""},
        {"movie parameter without .swf", "<param name=movie value=x.mp4>", Outcome::Failed, "", ""},
        {"no marker at all", "<html><body>hello</body></html>", Outcome::NoFlash, "", ""},
        {"nothing received", "", Outcome::NoFlash, "", ""},
        {"a code-page address", test::Gb("<embed src=\"flash/贺卡.swf\">"), Outcome::Found,
         "flash/贺卡", "http://h/a/flash/贺卡.swf"},
        {"a UTF-8 address", "<embed src=\"flash/贺卡.swf\">", Outcome::Found, "flash/贺卡",
         "http://h/a/flash/贺卡.swf"},
    };
    // Each page is analysed as received, so the found text comes from the raw page, not from the
    // normalised one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageAnalysis analysis = AnalyseReceivedPage(c.page, pageURL);
        EXPECT_EQ(analysis.outcome, c.outcome);
        EXPECT_EQ(analysis.found, c.found);
        EXPECT_EQ(analysis.address, c.address);
    }
}

// On text that is already normalised, AnalysePage finds the same text as in the raw-page cases.
TEST(AnalysePage, NormalisedExamples) {
    const std::pair<const char*, const char*> examples[] = {
        {"paramnamemovievalueflash/card.swf", "flash/card"},
        {"PARAMNAMEMovieVALUE../f/card.swf", "../f/card"},
        {"imgsrcpic.gif...embedsrcf/card.swfwidth300", "f/card"},
    };
    for (const auto& [text, found] : examples) {
        EXPECT_EQ(AnalysePage(text, "http://h/p.htm").found, found) << text;
    }
    // The markup the normalised text still shows.
    EXPECT_EQ(AnalysePage("scriptsrchttp://H/a.js></script>thispagementionsflashfileslikemy.swf",
                          "http://h/p.htm")
                  .outcome,
              Outcome::NotAnAddress);
}

// The 20000 repeated lines each hold two source markers without a .swf after them, and the real
// card comes after all of them.
TEST(AnalysePage, FlashAtTheEndOfALongPage) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += "<img src=\"i.gif\"><p>SRC text</p>\n";
    page += "<embed src=\"last/card.swf\">";
    // Analysing the normalised text finds the card first; the received-text calls below then check
    // the offsets mapped back into the raw page.
    const PageAnalysis analysis = AnalysePage(NormalisePage(page), "http://h/d/p.htm");
    EXPECT_EQ(analysis.address, "http://h/d/last/card.swf");
    // The received text's offsets are found past everything the normalisation removed.
    EXPECT_EQ(AnalyseReceivedPage(page, "http://h/d/p.htm").address, "http://h/d/last/card.swf");
    // A further .swf after the card does not change which address is found first.
    EXPECT_EQ(AnalyseReceivedPage(page + " <p>see \"my.swf\"</p>", "http://h/d/p.htm").address,
              "http://h/d/last/card.swf");
}

}  // namespace
}  // namespace velmora
