// The page fetch state machine fed what a server sends. The first line is the page address; the
// rest is a script of pieces separated by 0x1E: bytes from the server, or an event (0x1F and a
// letter: C closed, T timed out, X error, K connected). The driver acts as the connection does:
// it connects when asked, and closes at the end of the script.
#include <string>

#include "fuzzcheck.h"
#include "harvest/pagefetch.h"

using namespace velmora;

namespace {

constexpr FetchLimits kLimits{4096, 1000, 5};

// The driver's side: the connection and the timer, checked against every action.
struct Driver {
    PageFetch fetch{kLimits};
    bool connecting = false;
    bool open = false;
    bool timer = false;
    bool finished = false;

    void Apply(const PageFetch::Actions& actions) {
        using Kind = PageFetch::Action::Kind;
        for (const PageFetch::Action& action : actions) {
            FUZZ_CHECK(!finished);
            switch (action.kind) {
                case Kind::Connect:
                    // One connection at a time, to a host that can be connected to.
                    FUZZ_CHECK(!connecting && !open);
                    FUZZ_CHECK(!action.target.host.empty());
                    FUZZ_CHECK(action.target.port != 0);
                    for (char c : action.target.host)
                        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != '/');
                    connecting = true;
                    break;
                case Kind::Send: {
                    FUZZ_CHECK(open);
                    // One request line and the two Accept lines: nothing from the address may
                    // start a line of its own.
                    const std::string_view request = action.bytes;
                    constexpr std::string_view end =
                        " HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n";
                    FUZZ_CHECK(request.starts_with("GET ") && request.ends_with(end));
                    const std::string_view target =
                        request.substr(4, request.size() - 4 - end.size());
                    for (char c : target) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
                    // A followed address has its spaces encoded.
                    if (fetch.redirects() > 0 && fetch.firstURL().find(' ') == std::string::npos)
                        FUZZ_CHECK(target.find(' ') == std::string::npos);
                    break;
                }
                case Kind::Close:
                    connecting = open = false;
                    break;
                case Kind::StartTimer:
                    FUZZ_CHECK(action.timeoutMs == kLimits.timeoutMs);
                    timer = true;
                    break;
                case Kind::StopTimer:
                    timer = false;
                    break;
                case Kind::Finished:
                    finished = true;
                    break;
            }
        }
        Check();
    }

    void Check() const {
        FUZZ_CHECK(fetch.redirects() >= 0 && fetch.redirects() <= kLimits.maxRedirects);
        FUZZ_CHECK(fetch.responseText().size() <= kLimits.maxBytes);
        FUZZ_CHECK(finished == (fetch.state() == PageFetch::State::Done));
        if (finished) {
            // Nothing left running: no timer, no connection.
            FUZZ_CHECK(!timer && !connecting && !open);
            if (fetch.ending() == PageFetch::Ending::TooLarge)
                FUZZ_CHECK(fetch.responseText().size() == kLimits.maxBytes);
        } else {
            // A fetch under way always has its time limit and its connection.
            FUZZ_CHECK(timer && (connecting || open));
        }
        if (fetch.ending() != PageFetch::Ending::NotStarted &&
            fetch.state() != PageFetch::State::Idle)
            FUZZ_CHECK(FetchTargetOf(fetch.pageURL()).has_value());
    }

    void Connected() {
        const bool wasConnecting = connecting;
        const PageFetch::Actions actions = fetch.OnConnected();
        if (!wasConnecting) FUZZ_CHECK(actions.empty());
        if (wasConnecting) {
            connecting = false;
            open = true;
        }
        Apply(actions);
    }

    // The connection ends from the other side or fails.
    template <typename Event>
    void Lost(Event event) {
        connecting = open = false;
        Apply(event());
    }

    void Event(char letter) {
        switch (letter) {
            case 'C':
                return Lost([&] { return fetch.OnClosed(); });
            case 'X':
                return Lost([&] { return fetch.OnError("connection reset"); });
            case 'T':
                // The driver closes nothing itself: the fetch asks for it.
                return Apply(fetch.OnTimedOut());
            case 'K':
                return Connected();
            default:
                return;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    const std::string url(fuzz::TakeLine(input));

    Driver driver;
    driver.Apply(driver.fetch.Start(url));
    for (const std::string_view piece : fuzz::SplitAt(input, '\x1E')) {
        if (driver.finished) {
            // A finished fetch takes no more events.
            FUZZ_CHECK(driver.fetch.OnBytes(piece).empty());
            FUZZ_CHECK(driver.fetch.OnClosed().empty());
            FUZZ_CHECK(driver.fetch.OnTimedOut().empty());
            continue;
        }
        if (!piece.empty() && piece.front() == '\x1F') {
            driver.Event(piece.size() > 1 ? piece[1] : 'C');
            continue;
        }
        if (driver.connecting) driver.Connected();
        if (driver.open) driver.Apply(driver.fetch.OnBytes(piece));

        // The header reader and the redirect's address on their own.
        if (const auto location = RedirectLocation(piece)) {
            const std::string next = ResolveRedirect(*location, url);
            FUZZ_CHECK(next.size() <= 3 * location->size() + url.size() + 2);
            if (url.find(' ') == std::string::npos) FUZZ_CHECK(next.find(' ') == std::string::npos);
        }
    }
    // The server closes after each answer; redirects are bounded, so this ends.
    for (int round = 0; !driver.finished; ++round) {
        FUZZ_CHECK(round <= kLimits.maxRedirects + 1);
        if (driver.connecting) driver.Connected();
        driver.Event('C');
    }
    return 0;
}
