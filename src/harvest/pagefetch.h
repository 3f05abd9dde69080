#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fetching one page over HTTP/1.0, without I/O: the fetch takes the connection's events and
// answers with actions for whoever owns the connection and the time-limit timer.
namespace velmora {

// Where a page address is fetched from.
struct FetchTarget {
    std::string host;  // lower case, without the port
    uint16_t port = 80;
    bool tls = false;  // https
};

// The host and port of an http:// or https:// page address (a port written in the address is
// used); nothing when the address has no host or cannot be fetched over HTTP.
std::optional<FetchTarget> FetchTargetOf(std::string_view pageURL);

// The request for a page: the address as written, HTTP/1.0, two Accept lines, nothing else.
std::string PageRequest(std::string_view pageURL);

// The address a redirect's Location names, made absolute against the address that answered as
// RFC 3986 section 5.2 resolves a reference (dot segments removed); spaces become "%20".
std::string ResolveRedirect(std::string_view location, std::string_view current);

struct FetchLimits {
    size_t maxBytes = 16u << 20;  // the analysis runs on what arrived before the limit
    int timeoutMs = 30000;        // for each request
    int maxRedirects = 5;         // one more is a fetch that failed
};

class PageFetch {
  public:
    // States are named after what the fetch waits for.
    enum class State { Idle, WaitingForConnection, WaitingForClose, Done };
    // How the fetch ended.
    enum class Ending {
        None,
        NotStarted,  // the address gives no host to connect to
        Closed,      // the server closed the connection: the whole page arrived
        TimedOut,    // the time limit: what arrived is analysed
        TooLarge,    // the size limit: what arrived is analysed
        Failed,      // refused, reset, certificate refused: what arrived (if any) is analysed
        // A redirect beyond the limit, or to an address that is not fetched (file:, ftp:, no
        // host): there is no page to analyse.
        TooManyRedirects,
        RedirectNotFollowed,
    };

    struct Action {
        enum class Kind {
            Connect,     // target
            Send,        // bytes
            Close,       // close the connection, no event expected
            StartTimer,  // timeoutMs: call OnTimedOut when it runs out
            StopTimer,
            Finished,  // the fetch is over: see ending(), responseText(), pageURL()
        };
        Kind kind = Kind::Finished;
        FetchTarget target;
        std::string bytes;
        int timeoutMs = 0;
    };
    using Actions = std::vector<Action>;

    explicit PageFetch(FetchLimits limits = {}) : m_limits(limits) {}

    Actions Start(std::string pageURL);
    Actions OnConnected();
    Actions OnBytes(std::string_view bytes);
    Actions OnClosed();
    Actions OnTimedOut();
    Actions OnError(const std::string& message);

    State state() const { return m_state; }
    Ending ending() const { return m_ending; }
    // The address of the last request: after redirects, the base for found addresses.
    const std::string& pageURL() const { return m_pageURL; }
    const std::string& firstURL() const { return m_firstURL; }
    // Everything the last request received, up to the size limit.
    const std::string& responseText() const { return m_response; }
    // What went wrong, for every ending but Closed.
    const std::string& error() const { return m_error; }
    // Whether there is a page to analyse (the redirect endings leave none).
    bool analysable() const {
        return m_ending != Ending::NotStarted && m_ending != Ending::TooManyRedirects &&
               m_ending != Ending::RedirectNotFollowed;
    }
    int redirects() const { return m_redirects; }

  private:
    Actions Request(Actions actions);
    Actions End(Ending ending, Actions actions);

    FetchLimits m_limits;
    State m_state = State::Idle;
    Ending m_ending = Ending::None;
    std::string m_firstURL;
    std::string m_pageURL;
    std::optional<FetchTarget> m_target;
    std::string m_response;
    std::string m_error;
    int m_redirects = 0;
    // Where the search for the end of the response head goes on; npos once it was found.
    size_t m_headScanned = 0;
};

// The Content-Length of a response whose head is complete, when it gives one that can be read.
std::optional<uint64_t> DeclaredLength(std::string_view response);

// The status code of a response that starts with an HTTP status line.
std::optional<int> ResponseStatus(std::string_view response);

// The Location of a redirect answer (301, 302, 303, 307, 308), when the text starts with one.
std::optional<std::string> RedirectLocation(std::string_view response);

}  // namespace velmora
