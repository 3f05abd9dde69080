#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/connection.h"

namespace velmora::test {

// A Connection with an SMTP server played in memory, for driving the send scheduler without a
// network. What the client sends is answered at once; the answers reach the listener when
// Pump() runs, as an event loop would deliver them. Each Connect starts a new session record.
class FakeSmtpConnection : public Connection {
  public:
    // Steps of a session at which the server can misbehave: "connect", "greeting", "EHLO",
    // "HELO", "STARTTLS", "AUTH", "USER", "PASS", "MAIL", "RCPT", "DATA", "MESSAGE", "QUIT".
    struct Fault {
        enum class Kind { Reply, Drop, Stall, Error } kind = Kind::Reply;
        std::string text;  // the reply (with CR LF), or the error message
    };
    static Fault Reply(std::string text) { return {Fault::Kind::Reply, std::move(text)}; }
    static Fault Drop() { return {Fault::Kind::Drop, {}}; }
    static Fault Stall() { return {Fault::Kind::Stall, {}}; }
    static Fault Error(std::string message) { return {Fault::Kind::Error, std::move(message)}; }

    struct Session {
        std::string host;
        uint16_t port = 0;
        TlsMode mode = TlsMode::None;
        std::string caFile;
        std::vector<std::string> commands;  // lines outside the data, without CR LF
        std::vector<std::string> recipients;
        std::string message;  // the data, up to and including the "." line
        bool encrypted = false;
        bool closed = false;
    };

    // A fault at one step of the n-th session (0-based).
    void SetFault(size_t session, const std::string& step, Fault fault) {
        m_faults[{session, step}] = std::move(fault);
    }
    // A fault at one step of every session.
    void SetFaultAlways(const std::string& step, Fault fault) {
        m_faults[{kEvery, step}] = std::move(fault);
    }
    // The reply to RCPT TO for one address, in every session.
    void SetRecipientReply(const std::string& address, std::string reply) {
        m_recipientReplies[address] = std::move(reply);
    }
    void SetOfferStartTls(bool offer) { m_offerStartTls = offer; }
    // Called before each event is delivered (e.g. to change the outbox under a session).
    void SetBeforeEvent(std::function<void(const std::string& step)> hook) {
        m_beforeEvent = std::move(hook);
    }

    // Delivers the pending events until none are left.
    void Pump();
    bool HasPendingEvents() const { return !m_events.empty(); }
    const std::vector<Session>& sessions() const { return m_sessions; }
    bool open() const { return m_open; }

    void SetListener(ConnectionListener* listener) override { m_listener = listener; }
    void Connect(const std::string& host, uint16_t port, TlsMode mode,
                 const TlsOptions& tls) override;
    void StartTls() override;
    void Send(std::string_view bytes) override;
    void Close() override;

  private:
    static constexpr size_t kEvery = static_cast<size_t>(-1);
    struct Event {
        enum class Kind { Connected, Encrypted, Bytes, Closed, Error } kind;
        std::string data;
        std::string step;
    };

    // Answers one step: the fault set for it, or the normal reply.
    void Answer(const std::string& step, const std::string& normalReply);
    void Command(const std::string& line);
    const Fault* FaultFor(const std::string& step) const;

    ConnectionListener* m_listener = nullptr;
    std::map<std::pair<size_t, std::string>, Fault> m_faults;
    std::map<std::string, std::string> m_recipientReplies;
    bool m_offerStartTls = false;
    std::function<void(const std::string&)> m_beforeEvent;

    std::vector<Session> m_sessions;
    std::deque<Event> m_events;
    bool m_open = false;
    bool m_inData = false;
    std::string m_expect;  // "USER" or "PASS" while AUTH LOGIN asks
    std::string m_line;
};

}  // namespace velmora::test
