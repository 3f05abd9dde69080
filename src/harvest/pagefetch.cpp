/*
 * Fetches one page as a state machine that does no I/O itself: each event method returns the
 * actions its owner must carry out, in order. Start resets the fetch and works out the target;
 * Request asks for a connection and a time limit. OnConnected sends the request, and OnBytes
 * gathers the response under the size limit. OnClosed, OnTimedOut and OnError end the fetch
 * through End, which follows a redirect by issuing a new Request or else marks the fetch Done and
 * appends Finished. Events that arrive in any state other than the two waiting states return no
 * actions, so late events after Done change nothing.
 */
#include "harvest/pagefetch.h"

#include <charconv>

#include "core/codepage.h"
#include "core/text.h"
#include "harvest/stringsearch.h"
#include "harvest/urlfunctions.h"

namespace velmora {
namespace {

// Empty text gives 80; text that ParseWholeNumber does not accept within 1..65535 gives nothing.
std::optional<uint16_t> ParsePort(std::string_view text) {
    if (text.empty()) return uint16_t{80};
    const auto value = ParseWholeNumber(text, 1, 65535);
    if (!value) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

PageFetch::Action Act(PageFetch::Action::Kind kind) {
    PageFetch::Action action;
    action.kind = kind;
    return action;
}

// Wraps a single action as an action list, for event methods that answer with one step.
PageFetch::Actions Only(PageFetch::Action action) {
    PageFetch::Actions actions;
    actions.push_back(std::move(action));
    return actions;
}

}  // namespace

std::optional<FetchTarget> FetchTargetOf(std::string_view pageURL) {
    const SplitURLResult split = SplitURL(pageURL);
    if (!split.valid || !split.network) return std::nullopt;
    FetchTarget target;
    if (split.scheme == "https://") {
        target.tls = true;
    } else if (split.scheme != "http://") {
        return std::nullopt;  // ftp, mms and the like are not fetched over HTTP
    }
    // Control characters would let the address write lines of its own into the request; they
    // are looked for in the bytes the request will carry, since a character that stands for a
    // byte no code page text holds is written as that byte.
    for (char c : codepage::FromUtf8(pageURL)) {
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    // The scheme's length is cut from the front of the lower-cased GetHost result, which leaves
    // the host with any ":port".
    std::string host = FoldAsciiCase(GetHost(pageURL)).substr(split.scheme.size());
    // A copy: the host is cut down below.
    std::string portText;
    bool hasPort = false;
    // A bracketed IPv6 literal may be followed only by ":port" or by nothing: "[::1]x" and a
    // missing "]" give no target. The brackets are dropped from the host.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return std::nullopt;
            portText = host.substr(close + 2);
            hasPort = true;
        }
        host = host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        portText = host.substr(colon + 1);
        hasPort = true;
        host.resize(colon);
    }
    if (host.empty()) return std::nullopt;
    const uint16_t defaultPort = target.tls ? 443 : 80;
    // "host:" with nothing after the colon gets the scheme's default port, the same as having no
    // colon.
    if (hasPort && !portText.empty()) {
        const auto port = ParsePort(portText);
        if (!port) return std::nullopt;
        target.port = *port;
    } else {
        target.port = defaultPort;
    }
    target.host = std::move(host);
    return target;
}

// The request target is the whole absolute address in code page bytes, and no Host line is sent,
// so the server learns the host from the request line alone.
std::string PageRequest(std::string_view pageURL) {
    return "GET " + codepage::FromUtf8(pageURL) +
           " HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n";
}

std::string ResolveRedirect(std::string_view location, std::string_view current) {
    location = TrimSpacesAndTabs(location);
    if (location.empty()) return {};
    // A space may not stand on the request line; servers read "%20" as the space they meant.
    return ResolveReference(ReplaceAll(location, " ", "%20", Compare::Exact), current);
}

// Example: "HTTP/1.1 302 Found" has its first space at offset 8, so the three characters "302" are
// read, giving 302.
std::optional<int> ResponseStatus(std::string_view response) {
    if (!StartsWithIgnoringAsciiCase(response, "HTTP/")) return std::nullopt;
    const std::string_view statusLine = response.substr(0, response.find('\n'));
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto code = ParseWholeNumber(statusLine.substr(space + 1, 3), 100, 999);
    if (!code) return std::nullopt;
    return static_cast<int>(*code);
}

// Works only once the head is complete. The first header whose trimmed name is exactly "location"
// in any case decides the result. An empty value gives nothing and does not fall through to a
// later Location line.
std::optional<std::string> RedirectLocation(std::string_view response) {
    if (!StartsWithIgnoringAsciiCase(response, "HTTP/")) return std::nullopt;
    size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) headerEnd = response.find("\n\n");
    if (headerEnd == std::string_view::npos) return std::nullopt;
    const std::string_view header = response.substr(0, headerEnd);

    const auto status = ResponseStatus(response);
    if (!status ||
        (*status != 301 && *status != 302 && *status != 303 && *status != 307 && *status != 308))
        return std::nullopt;
    // The loop starts after the first line break, so the status line is never read as a header;
    // lines without a colon are skipped.
    size_t lineEnd = header.find('\n');
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = header.find('\n', start);
        std::string_view line = header.substr(
            start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (TrimSpacesAndTabs(line.substr(0, colon)).size() == 8 &&
            StartsWithIgnoringAsciiCase(TrimSpacesAndTabs(line.substr(0, colon)), "location")) {
            const std::string_view value = TrimSpacesAndTabs(line.substr(colon + 1));
            if (value.empty()) return std::nullopt;
            return codepage::ToUtf8(value);
        }
    }
    return std::nullopt;
}

// Only the first Content-Length line is read. "-1", "12abc" or an empty value give nothing, while
// a value too large for 64 bits gives UINT64_MAX.
std::optional<uint64_t> DeclaredLength(std::string_view response) {
    if (!StartsWithIgnoringAsciiCase(response, "HTTP/")) return std::nullopt;
    size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) headerEnd = response.find("\n\n");
    if (headerEnd == std::string_view::npos) return std::nullopt;
    const std::string_view header = response.substr(0, headerEnd);
    for (size_t start = header.find('\n'); start != std::string_view::npos;) {
        const size_t end = header.find('\n', start + 1);
        std::string_view line = header.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        start = end;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            TrimSpacesAndTabs(line.substr(0, colon)).size() != 14 ||
            !StartsWithIgnoringAsciiCase(TrimSpacesAndTabs(line.substr(0, colon)),
                                         "content-length"))
            continue;
        const std::string_view value = TrimSpacesAndTabs(line.substr(colon + 1));
        uint64_t length = 0;
        const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // A number too large to hold is larger than any limit.
        if (error == std::errc::result_out_of_range) return UINT64_MAX;
        if (error != std::errc() || at != value.data() + value.size()) return std::nullopt;
        return length;
    }
    return std::nullopt;
}

// The first address survives redirects. The leading Close drops any connection a previous fetch
// left open. An address with no target goes straight to End as NotStarted, which skips the
// redirect check.
PageFetch::Actions PageFetch::Start(std::string pageURL) {
    m_firstURL = pageURL;
    m_pageURL = std::move(pageURL);
    m_response.clear();
    m_error.clear();
    m_redirects = 0;
    m_ending = Ending::None;
    Actions actions = Only(Act(Action::Kind::Close));
    m_target = FetchTargetOf(m_pageURL);
    if (!m_target) return End(Ending::NotStarted, std::move(actions));
    return Request(std::move(actions));
}

// The head scan restarts for each request, and the timer starts after the Connect action, so every
// redirect hop gets its own full time limit.
PageFetch::Actions PageFetch::Request(Actions actions) {
    m_state = State::WaitingForConnection;
    m_headScanned = 0;
    Action connect = Act(Action::Kind::Connect);
    connect.target = *m_target;
    actions.push_back(std::move(connect));
    Action timer = Act(Action::Kind::StartTimer);
    timer.timeoutMs = m_limits.timeoutMs;
    actions.push_back(std::move(timer));
    return actions;
}

// A second connect event is ignored, so the request is sent once per connection.
PageFetch::Actions PageFetch::OnConnected() {
    if (m_state != State::WaitingForConnection) return {};
    m_state = State::WaitingForClose;
    Action send = Act(Action::Kind::Send);
    send.bytes = PageRequest(m_pageURL);
    return Only(std::move(send));
}

// Bytes count even before the connect event. Because the response never grows past maxBytes, the
// subtraction cannot underflow. Example: with 10 bytes of room left and 100 arriving, 10 are kept
// and the fetch ends as TooLarge.
PageFetch::Actions PageFetch::OnBytes(std::string_view bytes) {
    if (m_state != State::WaitingForClose && m_state != State::WaitingForConnection) return {};
    m_state = State::WaitingForClose;
    if (m_response.size() + bytes.size() > m_limits.maxBytes) {
        m_response.append(bytes.substr(0, m_limits.maxBytes - m_response.size()));
        return End(Ending::TooLarge, Only(Act(Action::Kind::Close)));
    }
    m_response.append(bytes);
    // A page that says at once it is larger than the limit is not waited for. The head is
    // searched from where the last search stopped, so an endless head costs no more than a page.
    if (m_headScanned != std::string::npos) {
        // Backing up three bytes finds a "\r\n\r\n" split across chunks, for example "\r\n\r" at
        // the end of one chunk and "\n" at the start of the next.
        const size_t from = m_headScanned > 3 ? m_headScanned - 3 : 0;
        const bool headDone = m_response.find("\r\n\r\n", from) != std::string::npos ||
                              m_response.find("\n\n", from) != std::string::npos;
        // Once the head end is found, the scan stops for good, so DeclaredLength runs only in the
        // call that completes the head.
        m_headScanned = headDone ? std::string::npos : m_response.size();
        const auto declared = headDone ? DeclaredLength(m_response) : std::nullopt;
        if (declared && *declared > m_limits.maxBytes) {
            // maxBytes >> 20 gives whole MiB: the default 16u << 20 prints as 16.
            m_error = "larger than " + std::to_string(m_limits.maxBytes >> 20) +
                      " MiB: the server gives its length as " + std::to_string(*declared) +
                      " bytes; the " + std::to_string(m_response.size()) +
                      " bytes that arrived were searched";
            return End(Ending::TooLarge, Only(Act(Action::Kind::Close)));
        }
    }
    return {};
}

// No Close is added here, since the connection has already closed; OnError likewise adds none.
PageFetch::Actions PageFetch::OnClosed() {
    if (m_state != State::WaitingForClose && m_state != State::WaitingForConnection) return {};
    return End(Ending::Closed, {});
}

PageFetch::Actions PageFetch::OnTimedOut() {
    if (m_state != State::WaitingForClose && m_state != State::WaitingForConnection) return {};
    m_error = "no answer within the time limit";
    return End(Ending::TimedOut, Only(Act(Action::Kind::Close)));
}

PageFetch::Actions PageFetch::OnError(const std::string& message) {
    if (m_state != State::WaitingForClose && m_state != State::WaitingForConnection) return {};
    m_error = message;
    return End(Ending::Failed, {});
}

// StopTimer always comes first. The redirect check runs for every ending but NotStarted, so a
// redirect head that arrived before a timeout or error is still followed.
PageFetch::Actions PageFetch::End(Ending ending, Actions actions) {
    actions.push_back(Act(Action::Kind::StopTimer));
    // A redirect that is not followed leaves no page: its body only says where the page went.
    if (ending != Ending::NotStarted) {
        if (auto location = RedirectLocation(m_response)) {
            std::string next = ResolveRedirect(*location, m_pageURL);
            // A fragment names a place in the page for the browser; it never goes to the server
            // (an HTTP request target holds none), so the address is judged without it.
            next.resize(std::min(next.find('#'), next.size()));
            auto target = FetchTargetOf(next);
            // The limit is checked before the target. With maxRedirects 5, the sixth redirect ends
            // as TooManyRedirects even when its address could be fetched.
            if (m_redirects >= m_limits.maxRedirects) {
                ending = Ending::TooManyRedirects;
                m_error = "redirected more than " + std::to_string(m_limits.maxRedirects) +
                          " times (the last time to " + next + ")";
            } else if (!target) {
                ending = Ending::RedirectNotFollowed;
                m_error =
                    "redirected to " + next + ", which is not an http or https address with a host";
            } else {
                // Following a redirect leaves the ending at None. The actions become StopTimer,
                // Close, Connect, StartTimer, and the new address becomes the base for resolving
                // found addresses.
                ++m_redirects;
                m_pageURL = std::move(next);
                m_target = std::move(target);
                m_response.clear();
                m_error.clear();
                actions.push_back(Act(Action::Kind::Close));
                return Request(std::move(actions));
            }
        }
    }
    // The over-limit chunk path reaches this point with no message; the Content-Length path has
    // already set its own message, which is kept.
    if (ending == Ending::TooLarge && m_error.empty())
        m_error = "larger than " + std::to_string(m_limits.maxBytes >> 20) + " MiB; the first " +
                  std::to_string(m_limits.maxBytes >> 20) + " MiB were searched";
    // Done makes every later event method return no actions.
    m_state = State::Done;
    m_ending = ending;
    actions.push_back(Act(Action::Kind::Finished));
    return actions;
}

}  // namespace velmora
