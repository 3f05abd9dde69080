#include "support/fakesmtpconnection.h"

namespace velmora::test {

namespace {
std::string Verb(const std::string& line) {
    std::string verb = line.substr(0, line.find_first_of(" :"));
    for (char& c : verb) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return verb;
}
}  // namespace

void FakeSmtpConnection::Pump() {
    while (!m_events.empty()) {
        Event event = std::move(m_events.front());
        m_events.pop_front();
        if (m_beforeEvent) m_beforeEvent(event.step);
        if (!m_listener) continue;
        switch (event.kind) {
            case Event::Kind::Connected:
                m_listener->OnConnected();
                break;
            case Event::Kind::Encrypted:
                m_listener->OnEncrypted();
                break;
            case Event::Kind::Bytes:
                m_listener->OnBytes(event.data);
                break;
            case Event::Kind::Closed:
                m_listener->OnClosed();
                break;
            case Event::Kind::Error:
                m_listener->OnError(event.data);
                break;
        }
    }
}

const FakeSmtpConnection::Fault* FakeSmtpConnection::FaultFor(const std::string& step) const {
    auto it = m_faults.find({m_sessions.size() - 1, step});
    if (it == m_faults.end()) it = m_faults.find({kEvery, step});
    return it == m_faults.end() ? nullptr : &it->second;
}

void FakeSmtpConnection::Answer(const std::string& step, const std::string& normalReply) {
    const Fault* fault = FaultFor(step);
    if (!fault) {
        m_events.push_back({Event::Kind::Bytes, normalReply, step});
        return;
    }
    switch (fault->kind) {
        case Fault::Kind::Reply:
            m_events.push_back({Event::Kind::Bytes, fault->text, step});
            break;
        case Fault::Kind::Drop:
            m_open = false;
            m_events.push_back({Event::Kind::Closed, {}, step});
            break;
        case Fault::Kind::Stall:
            break;
        case Fault::Kind::Error:
            m_open = false;
            m_events.push_back({Event::Kind::Error, fault->text, step});
            break;
    }
}

void FakeSmtpConnection::Connect(const std::string& host, uint16_t port, TlsMode mode,
                                 const TlsOptions& tls) {
    m_events.clear();
    Session session;
    session.host = host;
    session.port = port;
    session.mode = mode;
    session.caFile = tls.caFile;
    session.encrypted = mode == TlsMode::Immediate;
    m_sessions.push_back(std::move(session));
    m_open = true;
    m_inData = false;
    m_expect.clear();
    m_line.clear();
    if (const Fault* fault = FaultFor("connect")) {
        if (fault->kind == Fault::Kind::Stall) return;
        m_open = false;
        m_events.push_back({Event::Kind::Error,
                            fault->text.empty() ? "Connection refused" : fault->text, "connect"});
        return;
    }
    m_events.push_back({Event::Kind::Connected, {}, "connect"});
    Answer("greeting", "220 fake.example ESMTP\r\n");
}

void FakeSmtpConnection::StartTls() {
    if (!m_open) return;
    m_sessions.back().encrypted = true;
    m_events.push_back({Event::Kind::Encrypted, {}, "handshake"});
}

void FakeSmtpConnection::Send(std::string_view bytes) {
    if (!m_open) return;
    Session& session = m_sessions.back();
    for (char c : bytes) {
        if (m_inData) {
            session.message += c;
            const std::string& m = session.message;
            if (m == ".\r\n" || (m.size() >= 5 && m.compare(m.size() - 5, 5, "\r\n.\r\n") == 0)) {
                m_inData = false;
                Answer("MESSAGE", "250 2.0.0 queued\r\n");
            }
            continue;
        }
        m_line += c;
        if (m_line.size() >= 2 && m_line.compare(m_line.size() - 2, 2, "\r\n") == 0) {
            std::string line = m_line.substr(0, m_line.size() - 2);
            m_line.clear();
            session.commands.push_back(line);
            Command(line);
        }
    }
}

void FakeSmtpConnection::Command(const std::string& line) {
    if (!m_expect.empty()) {
        const std::string step = m_expect;
        m_expect = step == "USER" ? "PASS" : "";
        Answer(step, step == "USER" ? "334 UGFzc3dvcmQ6\r\n" : "235 2.7.0 Accepted\r\n");
        return;
    }
    const std::string verb = Verb(line);
    if (verb == "EHLO") {
        const bool offer = m_offerStartTls && !m_sessions.back().encrypted;
        Answer("EHLO", std::string("250-fake.example\r\n") + (offer ? "250-STARTTLS\r\n" : "") +
                           "250-8BITMIME\r\n250 AUTH LOGIN PLAIN\r\n");
    } else if (verb == "HELO") {
        Answer("HELO", "250 fake.example\r\n");
    } else if (verb == "STARTTLS") {
        Answer("STARTTLS", "220 2.0.0 Ready\r\n");
    } else if (verb == "AUTH") {
        m_expect = "USER";
        Answer("AUTH", "334 VXNlcm5hbWU6\r\n");
    } else if (verb == "MAIL") {
        Answer("MAIL", "250 2.1.0 Ok\r\n");
    } else if (verb == "RCPT") {
        const size_t open = line.find('<');
        const size_t close = line.rfind('>');
        const std::string address = open != std::string::npos && close > open
                                        ? line.substr(open + 1, close - open - 1)
                                        : line.substr(8);
        m_sessions.back().recipients.push_back(address);
        auto it = m_recipientReplies.find(address);
        Answer("RCPT", it != m_recipientReplies.end() ? it->second : "250 2.1.5 Ok\r\n");
    } else if (verb == "DATA") {
        const Fault* fault = FaultFor("DATA");
        m_inData = !fault;
        Answer("DATA", "354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (verb == "QUIT") {
        Answer("QUIT", "221 2.0.0 Bye\r\n");
        if (!FaultFor("QUIT")) m_events.push_back({Event::Kind::Closed, {}, "QUIT"});
    } else {
        m_events.push_back({Event::Kind::Bytes, "500 5.5.2 What?\r\n", verb});
    }
}

void FakeSmtpConnection::Close() {
    if (!m_sessions.empty()) m_sessions.back().closed = true;
    m_open = false;
    m_events.clear();
}

}  // namespace velmora::test
