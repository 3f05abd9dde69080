#include "harvest/pagefetch.h"

#include <charconv>

#include "core/codepage.h"
#include "harvest/stringsearch.h"
#include "harvest/urlfunctions.h"

namespace velmora {
namespace {

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = FoldAscii(c);
    return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    }
    return true;
}

std::optional<uint16_t> ParsePort(std::string_view text) {
    if (text.empty()) return uint16_t{80};
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::string_view TrimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "scheme:" at the start, as in "https:" or "ftp:".
bool HasScheme(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = FoldAscii(address[i]);
        const bool letter = c >= 'a' && c <= 'z';
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

PageFetch::Action Act(PageFetch::Action::Kind kind) {
    PageFetch::Action action;
    action.kind = kind;
    return action;
}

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
    // Control characters would let the address write lines of its own into the request.
    for (char c : pageURL) {
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    std::string host = LowerAscii(GetHost(pageURL)).substr(split.scheme.size());
    // A copy: the host is cut down below.
    std::string portText;
    bool hasPort = false;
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

std::string PageRequest(std::string_view pageURL) {
    return "GET " + codepage::FromUtf8(pageURL) +
           " HTTP/1.0\r\nAccept: */*\r\nAccept: text/html\r\n\r\n";
}

std::string ResolveRedirect(std::string_view location, std::string_view current) {
    location = TrimSpacesAndTabs(location);
    if (location.empty()) return {};
    if (HasScheme(location)) return std::string(location);
    const size_t schemeEnd = current.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(location);
    const std::string_view scheme = current.substr(0, schemeEnd + 1);  // "http:"
    if (location.substr(0, 2) == "//") return std::string(scheme) + std::string(location);
    const size_t authorityStart = schemeEnd + 3;
    const size_t pathStart = std::min(current.find_first_of("/?#", authorityStart), current.size());
    const std::string_view origin = current.substr(0, pathStart);
    if (location.front() == '/') return std::string(origin) + std::string(location);
    // Relative to the directory of the current path, without its query.
    const std::string_view path = current.substr(
        pathStart, std::min(current.find_first_of("?#", pathStart), current.size()) - pathStart);
    const size_t lastSlash = path.rfind('/');
    const std::string_view directory =
        lastSlash == std::string_view::npos ? std::string_view("/") : path.substr(0, lastSlash + 1);
    return std::string(origin) + std::string(directory) + std::string(location);
}

std::optional<std::string> RedirectLocation(std::string_view response) {
    if (!StartsWithNoCase(response, "HTTP/")) return std::nullopt;
    size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) headerEnd = response.find("\n\n");
    if (headerEnd == std::string_view::npos) return std::nullopt;
    const std::string_view header = response.substr(0, headerEnd);

    size_t lineEnd = header.find('\n');
    std::string_view statusLine = header.substr(0, lineEnd);
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view code = statusLine.substr(space + 1, 3);
    if (code != "301" && code != "302" && code != "303" && code != "307" && code != "308")
        return std::nullopt;
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = header.find('\n', start);
        std::string_view line = header.substr(
            start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (TrimSpacesAndTabs(line.substr(0, colon)).size() == 8 &&
            StartsWithNoCase(TrimSpacesAndTabs(line.substr(0, colon)), "location")) {
            const std::string_view value = TrimSpacesAndTabs(line.substr(colon + 1));
            if (value.empty()) return std::nullopt;
            return codepage::ToUtf8(value);
        }
    }
    return std::nullopt;
}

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

PageFetch::Actions PageFetch::Request(Actions actions) {
    m_state = State::WaitingForConnection;
    Action connect = Act(Action::Kind::Connect);
    connect.target = *m_target;
    actions.push_back(std::move(connect));
    Action timer = Act(Action::Kind::StartTimer);
    timer.timeoutMs = m_limits.timeoutMs;
    actions.push_back(std::move(timer));
    return actions;
}

PageFetch::Actions PageFetch::OnConnected() {
    if (m_state != State::WaitingForConnection) return {};
    m_state = State::WaitingForClose;
    Action send = Act(Action::Kind::Send);
    send.bytes = PageRequest(m_pageURL);
    return Only(std::move(send));
}

PageFetch::Actions PageFetch::OnBytes(std::string_view bytes) {
    if (m_state != State::WaitingForClose && m_state != State::WaitingForConnection) return {};
    m_state = State::WaitingForClose;
    if (m_response.size() + bytes.size() > m_limits.maxBytes) {
        m_response.append(bytes.substr(0, m_limits.maxBytes - m_response.size()));
        return End(Ending::TooLarge, Only(Act(Action::Kind::Close)));
    }
    m_response.append(bytes);
    return {};
}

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

PageFetch::Actions PageFetch::End(Ending ending, Actions actions) {
    actions.push_back(Act(Action::Kind::StopTimer));
    if (ending != Ending::NotStarted && m_redirects < m_limits.maxRedirects) {
        if (auto location = RedirectLocation(m_response)) {
            std::string next = ResolveRedirect(*location, m_pageURL);
            if (auto target = FetchTargetOf(next)) {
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
    m_state = State::Done;
    m_ending = ending;
    actions.push_back(Act(Action::Kind::Finished));
    return actions;
}

}  // namespace velmora
