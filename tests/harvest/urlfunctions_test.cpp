/*
 * Exercises the address helpers through their results: case-aware searching, splitting an address
 * into scheme and normalised rest, taking the host, parent and file name, unescaping, encoding for
 * a request, and resolving a found address against the page that holds it. FindFirst and its
 * relatives use 1-based positions, with 0 meaning not found. The keyword searcher is checked
 * against FindFirst at every start offset. SplitURL is driven by a table whose comments name the
 * rule each group of rows pins down. The expectations here are the contract a change to these
 * helpers must keep.
 */
#include "harvest/urlfunctions.h"

#include <gtest/gtest.h>

#include "harvest/stringsearch.h"
#include "support/doubles.h"

namespace velmora {
namespace {

TEST(StringSearch, FindCountLeftRight) {
    // Positions are 1-based: ignoring case, "C" is found at the third character, while the exact
    // search only matches the upper-case one at the sixth.
    EXPECT_EQ(FindFirst("abcABC", "C", Compare::IgnoreCase).position, 3u);
    EXPECT_EQ(FindFirst("abcABC", "C", Compare::Exact).position, 6u);
    // A miss reports found as false and position as 0, a value the 1-based positions leave free.
    EXPECT_FALSE(FindFirst("abc", "x", Compare::Exact).found);
    EXPECT_EQ(FindFirst("abc", "x", Compare::Exact).position, 0u);
    // The fourth argument is a 1-based start. From 2 the "src" at 1 is skipped, and the upper-case
    // "SRC" at 4 is found.
    EXPECT_EQ(FindFirst("srcSRC", "src", Compare::IgnoreCase, 2).position, 4u);

    EXPECT_EQ(CountOf("aaaa", "aa", Compare::Exact), 2u);  // non-overlapping
    EXPECT_EQ(CountOf("aaa", "aa", Compare::Exact), 1u);
    EXPECT_EQ(CountOf("SrcsRCx", "src", Compare::IgnoreCase), 2u);
    EXPECT_EQ(CountOf("SrcsRCx", "src", Compare::Exact), 0u);
    // An empty needle counts as zero rather than matching at every position.
    EXPECT_EQ(CountOf("abc", "", Compare::Exact), 0u);

    // LeftOfLast returns the text before the last separator. Ignoring case, the lower "x" at the
    // fourth character is the last one, so "aXb" comes back.
    EXPECT_EQ(LeftOfLast("a/b/c", "/", Compare::Exact), "a/b");
    EXPECT_EQ(LeftOfLast("aXbxc", "x", Compare::IgnoreCase), "aXb");
    // Without the separator the result is empty, not the whole text.
    EXPECT_EQ(LeftOfLast("abc", "/", Compare::Exact), "");

    // RightOfFirst returns the text after the first separator. The last flag chooses what a miss
    // gives: true returns the whole text, false returns an empty string.
    EXPECT_EQ(RightOfFirst("a=b=c", "=", Compare::Exact, false), "b=c");
    EXPECT_EQ(RightOfFirst("abc", "=", Compare::Exact, true), "abc");
    EXPECT_EQ(RightOfFirst("abc", "=", Compare::Exact, false), "");
    EXPECT_EQ(RightOfFirst("aBc", "b", Compare::IgnoreCase, false), "c");
}

// The searcher takes 0-based offsets and returns npos on a miss, while FindFirst is 1-based. That
// is why the start is passed as from + 1 and a found position is lowered by one before comparing.
TEST(StringSearch, KeywordSearcherAgreesWithPlainSearch) {
    const std::string text = "xxSRCxxsrCparamNameMovieparamnamemovi.SWF.swf";
    // The keywords cover a mixed-case match, a long keyword, one holding a dot, a single
    // character, one that spans ".S" and one that never occurs.
    for (const char* keyword : {"src", "paramnamemovie", ".swf", "x", "movi.s", "absent"}) {
        const AsciiKeywordSearcher searcher(keyword);
        // The loop includes from == text.size(), the start just past the last character, where
        // both searches must miss.
        for (size_t from = 0; from <= text.size(); ++from) {
            const FindResult plain = FindFirst(text, keyword, Compare::IgnoreCase, from + 1);
            const size_t expected = plain.found ? plain.position - 1 : std::string_view::npos;
            EXPECT_EQ(searcher.Find(text, from), expected) << keyword << " from " << from;
        }
    }
}

// One row of expected SplitURL output. For rows with valid false, only network is checked.
struct SplitCase {
    const char* address;
    bool valid;
    const char* scheme;
    const char* rest;
    bool network;
    char separator;
    bool hostOnly;
};

TEST(SplitURL, SchemeTableAndNormalisation) {
    const SplitCase cases[] = {
        {"http://h/a/b.htm", true, "http://", "h/a/b.htm", true, '/', false},
        // The scheme search ignores case; the scheme comes back as the table writes it.
        {"HTTP://H/x", true, "http://", "H/x", true, '/', false},
        // "http:///" anywhere makes the address invalid, even after a good scheme.
        {"http:///x", false, "", "", false, '\\', false},
        {"http://h/?u=http:///x", false, "", "", false, '\\', false},
        // "http://" further on decides before "ftp://" at the start: no network address.
        {"ftp://h/?u=http://x", true, "http://", "", false, '\\', true},
        {"http://", true, "http://", "", true, '/', true},
        // "?" counts as a separator.
        {"http://h?q=1", true, "http://", "h/q=1", true, '/', false},
        {"http://h/", true, "http://", "h/", true, '/', true},
        {"http://h", true, "http://", "h", true, '/', true},
        {"http://h%20x/a&amp;b", true, "http://", "h x/a&b", true, '/', false},
        {"ftp://h/a", true, "ftp://", "h/a", true, '/', false},
        {"pnm://a/b?c", true, "pnm://", "a/b/c", true, '/', false},
        {"mms://h/a", true, "mms://", "h/a", true, '/', false},
        {"RTSP://h", true, "rtsp://", "h", true, '/', true},
        // File rows: no scheme, "/" turned into "\".
        {"file:///C:/dir/f.swf", true, "", "C:\\dir\\f.swf", false, '\\', false},
        {"file://srv/share", true, "", "srv\\share", false, '\\', false},
        {"file:x", true, "", "x", false, '\\', true},
        // A file literal further on makes a network address with an empty rest.
        {"see file:x", true, "", "", true, '/', true},
        // https joins the network schemes.
        {"https://h/a?b", true, "https://", "h/a/b", true, '/', false},
        {"HTTPS://h", true, "https://", "h", true, '/', true},
        {"https:///h", false, "", "", false, '\\', false},
        // An address that begins with https is decided by the https rows, whatever it holds.
        {"https://h/p?next=http://x", true, "https://", "h/p/next=http://x", true, '/', false},
        {"HTTPS://h/?u=ftp://x&amp;f=file:y", true, "https://", "h//u=ftp://x&f=file:y", true, '/',
         false},
        {"https://h/?u=http:///x", true, "https://", "h//u=http:///x", true, '/', false},
        // Other addresses keep what the table gives them.
        {"x https://h", true, "https://", "", false, '\\', true},
        {"ftp://h/?u=https://x", true, "ftp://", "h//u=https://x", true, '/', false},
        {"http://h/?u=https://x", true, "http://", "h//u=https://x", true, '/', false},
        // No scheme and no drive roots: invalid.
        {"www.h.com/a.swf", false, "", "", false, '\\', false},
        {"ab", false, "", "", false, '\\', false},
        {"", false, "", "", false, '\\', false},
    };
    // Rows marked invalid only require network to be false; their other fields are not compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const SplitURLResult split = SplitURL(c.address);
        EXPECT_EQ(split.valid, c.valid);
        if (!c.valid) {
            EXPECT_FALSE(split.network);
            continue;
        }
        EXPECT_EQ(split.scheme, c.scheme);
        EXPECT_EQ(split.rest, c.rest);
        EXPECT_EQ(split.network, c.network);
        EXPECT_EQ(split.separator, c.separator);
        EXPECT_EQ(split.hostOnly, c.hostOnly);
    }
}

TEST(SplitURL, LocalPathsNeedADriveRoot) {
    // The second argument supplies the drive roots SplitURL accepts for local paths.
    const FixedDriveRoots roots({"C:\\", "D:\\"});
    // "c:\" matches the root "C:\" ignoring case, and the later "/" is turned into "\" in the
    // rest.
    const SplitURLResult path = SplitURL("c:\\cards/a.swf", roots);
    EXPECT_TRUE(path.valid);
    EXPECT_FALSE(path.network);
    EXPECT_EQ(path.rest, "c:\\cards\\a.swf");
    EXPECT_FALSE(path.hostOnly);
    // An address that is exactly a drive root is host-only.
    EXPECT_TRUE(SplitURL("D:\\", roots).hostOnly);
    // Only the first three characters are compared with the roots.
    EXPECT_FALSE(SplitURL("c:/cards", roots).valid);
    // "E:\" is not among the given roots, so the path is invalid.
    EXPECT_FALSE(SplitURL("E:\\cards", roots).valid);
    // None on this system.
    EXPECT_FALSE(SplitURL("C:\\cards\\a.swf").valid);
    // Characters, not bytes: a root of a multi-byte letter.
    EXPECT_TRUE(SplitURL("甲:\\x", FixedDriveRoots({"甲:\\"})).valid);
}

// GetHost returns the scheme plus host, keeping the port and decoding escapes. It also reports
// host-only through its pointer argument.
TEST(GetHost, SchemeAndHost) {
    struct Case {
        const char* address;
        const char* host;
        bool hostOnly;
    } cases[] = {
        {"http://H:8080/a/b", "http://H:8080", false},
        {"HTTP://Host/a", "http://Host", false},
        {"http://a%20b/c", "http://a b", false},
        {"http://h?q", "http://h", false},
        {"http://h/", "http://h", true},
        {"ftp://h/?u=http://x", "http://", true},
        {"http://", "http://", true},
        {"http:///x", "", false},
        {"file://srv/share", "srv", false},
        {"https://h:8443/x", "https://h:8443", false},
        {"https://h/p?next=http://x", "https://h", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Starting the flag at the opposite of the expected value shows that GetHost writes it
        // rather than leaving it unchanged.
        bool hostOnly = !c.hostOnly;
        EXPECT_EQ(GetHost(c.address, &hostOnly), c.host);
        EXPECT_EQ(hostOnly, c.hostOnly);
        // IsHostOnly must agree with the flag GetHost reports for the same address.
        EXPECT_EQ(IsHostOnly(c.address), c.hostOnly);
    }
}

TEST(AddressParts, StripParentFileNameUnescape) {
    // Exactly one trailing "/", "?" or "\" is removed: "a//" keeps one slash, and an empty string
    // stays empty.
    const std::pair<const char*, const char*> strip[] = {{"", ""},     {"a/", "a"},   {"a?", "a"},
                                                         {"a\\", "a"}, {"a//", "a/"}, {"a", "a"}};
    for (const auto& [text, expected] : strip) EXPECT_EQ(StripTrailingSeparator(text), expected);

    // GetParentPath keeps the trailing separator. A trailing separator is dropped first, so "b/"
    // climbs to "a/". A host alone climbs to its scheme, and text without any separator gives "/".
    const std::pair<const char*, const char*> parents[] = {
        {"http://h/a/b.htm", "http://h/a/"},
        {"http://h/a/b/", "http://h/a/"},
        {"http://h/", "http://"},
        {"http://h", "http://"},
        {"abc", "/"},
        {"http://h/a?x", "http://h/"},
        {"C:\\a\\b.swf", "C:\\a\\"},
        {"C:\\a/b/c", "C:\\"},  // a "\" anywhere makes "\" the separator
    };
    for (const auto& [address, expected] : parents) {
        EXPECT_EQ(GetParentPath(address), expected) << address;
    }
    // Repeated application climbs one level each time.
    EXPECT_EQ(GetParentPath(GetParentPath("http://h/a/b/c.htm")), "http://h/a/");

    // GetFileName takes the text after the last separator, with "?" counting as one. Host-only
    // addresses and a bare name with no separator give an empty string.
    const std::pair<const char*, const char*> names[] = {
        {"http://h/f/card.swf", "card.swf"},
        {"http://h/", ""},
        {"http://h/f/", ""},
        {"http://h/f.asp?q=1", "q=1"},
        {"http://h", ""},
        {"card.swf", ""},
        {"www.h.com/y.swf", "y.swf"},  // invalid, so not host-only: the scan applies
        {"C:\\a\\b.swf", "b.swf"},
        {"http://h/%20x.swf", "%20x.swf"},  // the address itself is scanned, not the rest
    };
    for (const auto& [address, expected] : names) {
        EXPECT_EQ(GetFileName(address), expected) << address;
    }

    // Only lower-case "&amp;" and complete %XX escapes are decoded, in a single pass. So
    // "&amp;amp;" becomes "&amp;", while "&AMP;" and the short "%2" stay as they are.
    EXPECT_EQ(UnescapeURL("a&amp;b%20c"), "a&b c");
    EXPECT_EQ(UnescapeURL("&AMP;%2"), "&AMP;%2");
    EXPECT_EQ(UnescapeURL("&amp;amp;"), "&amp;");
}

struct ResolveCase {
    const char* found;
    const char* page;
    const char* expected;
};

// Existing escapes and URL punctuation pass through, while spaces, DEL and non-ASCII characters
// become upper-case %XX escapes. The flag chooses between the code-page bytes shown and UTF-8
// bytes.
TEST(EncodeForRequest, NonAsciiAndSpacesAsEscapes) {
    const struct {
        const char* address;
        bool codePage;
        const char* expected;
    } cases[] = {
        {"http://h/a.swf?x=1&y=%20", true, "http://h/a.swf?x=1&y=%20"},
        {"http://h/新年.swf", true, "http://h/%D0%C2%C4%EA.swf"},
        {"http://h/新年.swf", false, "http://h/%E6%96%B0%E5%B9%B4.swf"},
        {"http://h/a b.swf", true, "http://h/a%20b.swf"},
        {"http://h/\x7f.swf", false, "http://h/%7F.swf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeForRequest(c.address, c.codePage), c.expected) << c.address;
}

// A relative address joins the page's directory and a leading "/" goes to the host root. Dot
// segments are folded, and ".." never climbs above the host. Any address containing "http",
// ignoring case, is returned unchanged, even inside "xhttpy".
TEST(ResolveURL, WebPagesResolveAsBrowsersDo) {
    const char* page = "http://h/a/b/p.htm";
    const ResolveCase cases[] = {
        {"card", page, "http://h/a/b/card"},
        {"f/card", page, "http://h/a/b/f/card"},
        {"./card", page, "http://h/a/b/card"},
        {"/f/card", page, "http://h/f/card"},
        {"../card", page, "http://h/a/card"},
        {"../../card", page, "http://h/card"},
        {"a/../card", page, "http://h/a/b/card"},
        {"f/../../card", page, "http://h/a/card"},
        {"/../card", page, "http://h/card"},
        {"../../../card", page, "http://h/card"},
        {"", page, "http://h/a/b/"},
        // "http" anywhere leaves the address alone.
        {"HTTP://x/card", page, "HTTP://x/card"},
        {"xhttpy/card", page, "xhttpy/card"},
        // The page's host keeps its port.
        {"/f/c", "http://H:81/a/p.htm", "http://H:81/f/c"},
        {"/f/c", "https://h/a/p.htm", "https://h/f/c"},
        // A page address ending in "/" is its own directory; a host alone is its root.
        {"card", "http://h/a/", "http://h/a/card"},
        {"../card", "http://h/a/b/", "http://h/a/card"},
        {"card", "http://h/", "http://h/card"},
        {"card", "http://h", "http://h/card"},
        // The page's query and fragment are no part of its directory.
        {"hq", "https://h/s/p.htm?next=http://x.test/", "https://h/s/hq"},
        {"card", "http://h/a/p.htm?x=1/2", "http://h/a/card"},
        {"card", "http://h/a/p.htm#top/x", "http://h/a/card"},
        {"?page=2", "http://h/a/p.htm?page=1", "http://h/a/p.htm?page=2"},
        {"//cdn.test/c", "https://h/a/p.htm", "https://cdn.test/c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveURL(c.found, c.page), c.expected) << c.found << " on " << c.page;
    }
}

TEST(ResolveURL, FilePagesKeepTheirFolderRules) {
    const ResolveCase cases[] = {
        {"card", "file:///home/u/a/p.htm", "file:///home/u/a/card"},
        {"../card", "file:///home/u/a/b/p.htm", "file:///home/u/a/card"},
        {"f/../../card", "file:///home/u/a/b/p.htm", "file:///home/u/f/card"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveURL(c.found, c.page), c.expected) << c.found << " on " << c.page;
    }
}

}  // namespace
}  // namespace velmora
