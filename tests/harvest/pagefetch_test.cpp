/*
 * Checks the HTTP fetch of one page, written as a state machine that turns each event into a list
 * of actions for its owner to carry out: close, connect, start or stop the timer, send, finished.
 * Tests feed Start, OnConnected, OnBytes, OnClosed, OnTimedOut and OnError by hand and compare the
 * actions, state and ending that result. The free functions it relies on are tested here too.
 * FetchTargetOf picks host, port and TLS; PageRequest builds the request; ResponseStatus reads the
 * status line; and ResolveRedirect makes a Location absolute.
 */
#include "harvest/pagefetch.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = PageFetch::Action::Kind;

// Reduces actions to their kinds, keeping their order, so one comparison checks the sequence.
std::vector<Kind> Kinds(const PageFetch::Actions& actions) {
    std::vector<Kind> kinds;
    for (const auto& action : actions) kinds.push_back(action.kind);
    return kinds;
}

// Only http and https addresses with a host are accepted. The scheme is matched without regard to
// case, the host is lowercased, and IPv6 brackets are removed. An empty port falls back to 80 or
// 443, and a port of 0, above 65535 or not a number is refused.
TEST(FetchTarget, HostAndPortFromTheAddress) {
    struct Case {
        const char* address;
        bool ok;
        const char* host;
        uint16_t port;
        bool tls;
    } cases[] = {
        {"http://h/a", true, "h", 80, false},
        {"HTTP://H.Example:8080/x", true, "h.example", 8080, false},
        {"http://h:/x", true, "h", 80, false},
        {"http://h?x=1", true, "h", 80, false},
        {"https://h/", true, "h", 443, true},
        {"https://h:8443", true, "h", 8443, true},
        {"https://h/p.htm?next=http://x&f=file:y", true, "h", 443, true},
        {"http://[::1]:8080/a", true, "::1", 8080, false},
        {"http://[::1]/a", true, "::1", 80, false},
        // A literal too long to be kept inside the string object: the port was read from the
        // host's freed text (found by the url fuzz target).
        {"http://[2001:db8:85a3::8a2e:370:7334]:8084/p", true, "2001:db8:85a3::8a2e:370:7334", 8084,
         false},
        {"http://", false, "", 0, false},
        {"http://:80/x", false, "", 0, false},
        {"ftp://h/x", false, "", 0, false},
        {"ftp://h/?u=http://x", false, "", 0, false},
        {"www.h.com/a.htm", false, "", 0, false},
        {"http://h:abc/", false, "", 0, false},
        {"http://h:0/", false, "", 0, false},
        {"http://h:65536/", false, "", 0, false},
        {"http://[::1/", false, "", 0, false},
        {"http://h/a\r\nX-Injected: 1", false, "", 0, false},
        // Characters that stand for the bytes CR and LF (kept from a page that was no code page
        // text) are written as those bytes.
        {"http://h/a\xEF\x9C\x8D\xEF\x9C\x8AX-Injected: 1", false, "", 0, false},
    };
    // ASSERT ends the whole test at the first case whose acceptance differs, since the fields
    // checked below would be meaningless.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto target = FetchTargetOf(c.address);
        ASSERT_EQ(target.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->tls, c.tls);
    }
}

TEST(FetchTarget, RequestIsTheAbsoluteAddressOverHttp10) {
    // The absolute address goes in the request line as given, spaces included, followed by two
    // Accept headers and the blank line that ends the head.
    EXPECT_EQ(PageRequest("http://H/a b?c=1"),
              "GET http://H/a b?c=1 HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n");
    // The wire uses the code page.
    EXPECT_EQ(PageRequest("http://h/贺"),
              "GET http://h/\xBA\xD8 HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n");
}

// The fetch collects everything until the server closes, and gives the same result whether bytes
// arrive whole or one at a time.
TEST(PageFetch, CollectsUntilTheServerCloses) {
    const std::string response = "HTTP/1.0 200 OK\r\n\r\n<embed src=a.swf>";
    for (const bool byteAtATime : {false, true}) {
        SCOPED_TRACE(byteAtATime ? "a byte at a time" : "whole");
        PageFetch fetch;
        const auto start = fetch.Start("http://h:81/p.htm");
        // Start closes before it connects, and arms the 30 s limit after the Connect.
        ASSERT_EQ(Kinds(start), (std::vector{Kind::Close, Kind::Connect, Kind::StartTimer}));
        EXPECT_EQ(start[1].target.host, "h");
        EXPECT_EQ(start[1].target.port, 81);
        EXPECT_EQ(start[2].timeoutMs, 30000);
        EXPECT_EQ(fetch.state(), PageFetch::State::WaitingForConnection);

        const auto connected = fetch.OnConnected();
        ASSERT_EQ(Kinds(connected), std::vector{Kind::Send});
        EXPECT_EQ(connected[0].bytes, PageRequest("http://h:81/p.htm"));
        if (byteAtATime) {
            for (char c : response) EXPECT_TRUE(fetch.OnBytes(std::string_view(&c, 1)).empty());
        } else {
            EXPECT_TRUE(fetch.OnBytes(response).empty());
        }
        // Only the close finishes the fetch; OnBytes returns no actions while collecting.
        EXPECT_EQ(Kinds(fetch.OnClosed()), (std::vector{Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::Closed);
        EXPECT_EQ(fetch.responseText(), response);
        EXPECT_EQ(fetch.pageURL(), "http://h:81/p.htm");
        // Late events change nothing.
        EXPECT_TRUE(fetch.OnBytes("more").empty());
        EXPECT_TRUE(fetch.OnTimedOut().empty());
        EXPECT_EQ(fetch.responseText(), response);
    }
}

// An address without a host finishes as NotStarted and never asks for a connection.
TEST(PageFetch, AnAddressWithoutHostDoesNotStart) {
    PageFetch fetch;
    const auto actions = fetch.Start("http://");
    EXPECT_EQ(fetch.ending(), PageFetch::Ending::NotStarted);
    for (const auto& action : actions) EXPECT_NE(action.kind, Kind::Connect);
}

// With maxBytes at 10, ten bytes are still collected; the 11th arrival ends the fetch as TooLarge.
// The text is cut at the limit, and it can still be analysed.
TEST(PageFetch, LimitsEndTheFetchWithWhatArrived) {
    FetchLimits limits;
    limits.maxBytes = 10;
    {
        PageFetch fetch(limits);
        fetch.Start("http://h/");
        fetch.OnConnected();
        EXPECT_TRUE(fetch.OnBytes("12345").empty());
        EXPECT_TRUE(fetch.OnBytes("67890").empty());  // exactly at the limit: more may not come
        EXPECT_EQ(Kinds(fetch.OnBytes("abc")),
                  (std::vector{Kind::Close, Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::TooLarge);
        // "abc" is dropped whole, so the text is exactly the first 10 bytes.
        EXPECT_EQ(fetch.responseText(), "1234567890");
        EXPECT_TRUE(fetch.analysable());
    }
    {
        PageFetch fetch(limits);
        fetch.Start("http://h/");
        fetch.OnConnected();
        fetch.OnBytes("1234567890");
        fetch.OnClosed();
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::Closed);
    }
    {
        PageFetch fetch;
        fetch.Start("http://h/");
        fetch.OnConnected();
        fetch.OnBytes("part");
        EXPECT_EQ(Kinds(fetch.OnTimedOut()),
                  (std::vector{Kind::Close, Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::TimedOut);
        EXPECT_EQ(fetch.responseText(), "part");
    }
    {
        PageFetch fetch;
        fetch.Start("http://h/");
        EXPECT_EQ(Kinds(fetch.OnError("Connection refused")),
                  (std::vector{Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::Failed);
        EXPECT_EQ(fetch.error(), "Connection refused");
    }
}

// Content-Length is read only once the head has ended, with CRLF or bare LF lines. The header name
// is matched without regard to case but must match in full. An unreadable value is ignored. A
// value past any integer counts as too large.
TEST(PageFetch, ALengthOverTheLimitEndsTheFetchOnceTheHeadIsIn) {
    FetchLimits limits;
    limits.maxBytes = 100;
    struct Case {
        const char* response;
        bool tooLarge;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n<embed src=a.swf>", true},
        {"HTTP/1.0 200 OK\ncontent-length:\t 99999999999999999999999999\n\nx", true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nx", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: lots\r\n\r\nx", false},
        {"HTTP/1.0 200 OK\r\nX-Content-Length: 101\r\n\r\nx", false},
        // A head that is not over yet, and a length that is no header.
        {"HTTP/1.0 200 OK\r\nContent-Length: 101\r\n", false},
        {"<html>Content-Length: 101\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        for (const bool byteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.response) + (byteAtATime ? " (a byte at a time)" : ""));
            PageFetch fetch(limits);
            fetch.Start("http://h/");
            fetch.OnConnected();
            const std::string_view response(c.response);
            PageFetch::Actions actions;
            // The loop stops at the first non-empty action list, so no bytes are fed once the
            // fetch has ended.
            for (size_t at = 0; at < response.size() && actions.empty();) {
                const size_t size = byteAtATime ? 1 : response.size();
                actions = fetch.OnBytes(response.substr(at, size));
                at += size;
            }
            if (c.tooLarge) {
                EXPECT_EQ(Kinds(actions),
                          (std::vector{Kind::Close, Kind::StopTimer, Kind::Finished}));
                EXPECT_EQ(fetch.ending(), PageFetch::Ending::TooLarge);
                // 100 bytes is 0 whole MiB, so the error text reports the limit as 0 MiB.
                EXPECT_NE(fetch.error().find("larger than 0 MiB"), std::string::npos);
                EXPECT_TRUE(fetch.analysable());
            } else {
                EXPECT_TRUE(actions.empty());
                EXPECT_EQ(fetch.state(), PageFetch::State::WaitingForClose);
            }
        }
    }
}

// Builds a redirect with a lowercase location header, extra spaces around the value and a body, so
// trimming and case-blind header matching are exercised.
std::string Redirect(const std::string& code, const std::string& location) {
    return "HTTP/1.1 " + code + " Moved\r\nContent-Type: text/html\r\nlocation:  " + location +
           " \r\n\r\n<a href=x>moved</a>";
}

TEST(PageFetch, FollowsRedirects) {
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        SCOPED_TRACE(code);
        PageFetch fetch;
        fetch.Start("http://h/a/p.htm");
        fetch.OnConnected();
        fetch.OnBytes(Redirect(code, "https://other:8443/b/q.htm"));
        const auto next = fetch.OnClosed();
        ASSERT_EQ(Kinds(next),
                  (std::vector{Kind::StopTimer, Kind::Close, Kind::Connect, Kind::StartTimer}));
        EXPECT_EQ(next[2].target.host, "other");
        EXPECT_EQ(next[2].target.port, 8443);
        EXPECT_TRUE(next[2].target.tls);
        EXPECT_EQ(fetch.OnConnected()[0].bytes, PageRequest("https://other:8443/b/q.htm"));
        fetch.OnBytes("HTTP/1.0 200 OK\r\n\r\npage");
        fetch.OnClosed();
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::Closed);
        EXPECT_EQ(fetch.responseText(), "HTTP/1.0 200 OK\r\n\r\npage");
        EXPECT_EQ(fetch.pageURL(), "https://other:8443/b/q.htm");
        // firstURL keeps the queued address, pageURL becomes the final one, and the hop is
        // counted.
        EXPECT_EQ(fetch.firstURL(), "http://h/a/p.htm");
        EXPECT_EQ(fetch.redirects(), 1);
    }
}

// A Location is not followed on a 200 or a 304, when it is missing or empty, when the head never
// ends, or when the text does not start with a status line; the whole answer is then the response.
TEST(PageFetch, AnswersThatAreNotFollowed) {
    const std::string answers[] = {
        "HTTP/1.0 200 OK\r\nLocation: /x\r\n\r\n",
        "HTTP/1.0 304 Not Modified\r\nLocation: /x\r\n\r\n",
        "HTTP/1.0 302 Found\r\n\r\nno location",
        "HTTP/1.0 302 Found\r\nLocation:\r\n\r\n",
        "HTTP/1.0 302 Found\r\nLocation: /x",  // the header never ends
        "<html>302 Location: /x\r\n\r\n",
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer);
        PageFetch fetch;
        fetch.Start("http://h/p.htm");
        fetch.OnConnected();
        fetch.OnBytes(answer);
        EXPECT_EQ(Kinds(fetch.OnClosed()), (std::vector{Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.responseText(), answer);
    }
}

// Five redirects are followed; the sixth ends the fetch, so redirects stays at 5 and pageURL at
// the last followed address.
TEST(PageFetch, FollowsFiveRedirectsAndASixthFailsTheFetch) {
    PageFetch fetch;
    fetch.Start("http://h/0");
    for (int hop = 1; hop <= 6; ++hop) {
        fetch.OnConnected();
        fetch.OnBytes(Redirect("302", "/" + std::to_string(hop)));
        const auto actions = fetch.OnClosed();
        if (hop <= 5) {
            EXPECT_EQ(fetch.state(), PageFetch::State::WaitingForConnection) << hop;
            EXPECT_EQ(fetch.pageURL(), "http://h/" + std::to_string(hop));
        } else {
            EXPECT_EQ(Kinds(actions), (std::vector{Kind::StopTimer, Kind::Finished}));
        }
    }
    EXPECT_EQ(fetch.redirects(), 5);
    EXPECT_EQ(fetch.pageURL(), "http://h/5");
    EXPECT_EQ(fetch.ending(), PageFetch::Ending::TooManyRedirects);
    EXPECT_FALSE(fetch.analysable());  // the redirect's body is no page
    // The error names the sixth target, the one that was not followed.
    EXPECT_EQ(fetch.error(), "redirected more than 5 times (the last time to http://h/6)");
}

TEST(PageFetch, RedirectsToAddressesThatAreNotFetchedFailTheFetch) {
    const struct {
        const char* location;
        const char* error;
    } cases[] = {
        {"ftp://h/x", "redirected to ftp://h/x, which is not an http or https address with a host"},
        {"file:///etc/passwd", "redirected to file:///etc/passwd, which is not"},
        {"FILE:x", "redirected to FILE:x, which is not"},
        {"http://", "redirected to http://, which is not"},
        {"http://h/a\x1b[2J", "redirected to http://h/a\x1b[2J, which is not"},
        // Without its fragment, no host is left.
        {"http://#top", "redirected to http://, which is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        PageFetch fetch;
        fetch.Start("http://h/p.htm");
        fetch.OnConnected();
        fetch.OnBytes("HTTP/1.0 302 Found\r\nLocation: " + std::string(c.location) +
                      "\r\n\r\n<embed src=trap.swf>");
        EXPECT_EQ(Kinds(fetch.OnClosed()), (std::vector{Kind::StopTimer, Kind::Finished}));
        EXPECT_EQ(fetch.ending(), PageFetch::Ending::RedirectNotFollowed);
        EXPECT_FALSE(fetch.analysable());
        // rfind from position 0 checks that the error starts with the expected text.
        EXPECT_EQ(fetch.error().rfind(c.error, 0), 0u) << fetch.error();
    }
    // An https address holding "http://" further on is fetched.
    PageFetch fetch;
    fetch.Start("http://h/p.htm");
    fetch.OnConnected();
    fetch.OnBytes(Redirect("301", "https://s/login?next=http://h/p.htm"));
    const auto next = fetch.OnClosed();
    ASSERT_EQ(Kinds(next),
              (std::vector{Kind::StopTimer, Kind::Close, Kind::Connect, Kind::StartTimer}));
    EXPECT_EQ(next[2].target.host, "s");
    EXPECT_TRUE(next[2].target.tls);
}

// The address that is followed has spaces encoded as %20 and no fragment. "#top" alone refetches
// the current address with its query kept.
TEST(PageFetch, ALocationIsRequestedWithSpacesEncodedAndWithoutItsFragment) {
    const std::pair<const char*, const char*> cases[] = {
        {"new page.htm?q=a b", "http://h/dir/new%20page.htm?q=a%20b"},
        {"#top", "http://h/dir/p.htm?x=1"},
        {"?page=2#list", "http://h/dir/p.htm?page=2"},
    };
    for (const auto& [location, followed] : cases) {
        SCOPED_TRACE(location);
        PageFetch fetch;
        fetch.Start("http://h/dir/p.htm?x=1");
        fetch.OnConnected();
        fetch.OnBytes(Redirect("302", location));
        fetch.OnClosed();
        EXPECT_EQ(fetch.pageURL(), followed);
        EXPECT_EQ(fetch.OnConnected()[0].bytes, PageRequest(followed));
    }
    // PageRequest sends already-encoded text unchanged.
    EXPECT_EQ(PageRequest("http://h/dir/new%20page.htm?q=a%20b"),
              "GET http://h/dir/new%20page.htm?q=a%20b HTTP/1.0\r\nAccept: */*\r\n"
              "Accept: text/html\r\n\r\n");
}

// The status line must begin with HTTP/ in any case, followed by a three-digit code; a missing
// code, letters or 099 give no status.
TEST(PageFetch, ResponseStatusIsReadFromTheStatusLine) {
    EXPECT_EQ(ResponseStatus("HTTP/1.1 404 Not Found\r\n\r\n"), 404);
    EXPECT_EQ(ResponseStatus("http/1.0 200\n"), 200);
    EXPECT_EQ(ResponseStatus("HTTP/1.1 500"), 500);
    for (const char* text : {"", "<html>", "HTTP/1.1", "HTTP/1.1 ABC OK", "HTTP/1.1 099 x"})
        EXPECT_EQ(ResponseStatus(text), std::nullopt) << text;
}

// Unlike the followed address, ResolveRedirect keeps the fragment. It keeps the scheme's case, and
// takes only the scheme from the current address for "//". It trims whitespace, encodes spaces as
// %20, and removes dot segments. The current address's query never counts as part of its path.
TEST(PageFetch, RedirectLocationsAreMadeAbsolute) {
    struct Case {
        const char* location;
        const char* current;
        const char* expected;
    } cases[] = {
        {"http://a/b", "http://h/x/y.htm", "http://a/b"},
        {"HTTPS://a/b", "http://h/x/y.htm", "HTTPS://a/b"},
        {"/z", "http://h:81/x/y?q=/w", "http://h:81/z"},
        {"z.htm", "http://h/x/y.htm?q=/a", "http://h/x/z.htm"},
        {"z.htm", "http://h", "http://h/z.htm"},
        {"z.htm", "http://h?q=1", "http://h/z.htm"},
        {"//c/d", "https://h/", "https://c/d"},
        {"ftp://x/y", "http://h/a", "ftp://x/y"},
        {"  /z\t", "http://h/x", "http://h/z"},
        // What browsers were sent: a query alone, a fragment alone, a climb, dot segments.
        {"?page=2", "http://h/a/list.htm?page=1", "http://h/a/list.htm?page=2"},
        {"#top", "http://h/a/p.htm", "http://h/a/p.htm#top"},
        {"../c/d.htm", "http://h/a/b/p.htm", "http://h/a/c/d.htm"},
        {"/x/../y/./z.htm", "http://h/a", "http://h/y/z.htm"},
        {"http://o/a/../b/./c", "http://h/", "http://o/b/c"},
        {"a b/c d.htm", "http://h/x/p.htm", "http://h/x/a%20b/c%20d.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveRedirect(c.location, c.current), c.expected) << c.location;
    }
}

// Every reference in the table must resolve to its listed target against the one base address.
TEST(PageFetch, RedirectsResolveAsTheUriStandardsExamples) {
    // RFC 3986 section 5.4, normal and abnormal examples, on its base address.
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> examples[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, target] : examples)
        EXPECT_EQ(ResolveRedirect(reference, base), target) << reference;
}

}  // namespace
}  // namespace velmora
