#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/appdir.h"
#include "core/listfiles.h"
#include "core/mailaccount.h"
#include "mail/smtpsession.h"
#include "platform/clock.h"
#include "platform/connection.h"
#include "platform/random.h"
#include "platform/settingsstore.h"
#include "platform/timer.h"

namespace velmora {

// What sending reads from the settings besides the account.
struct SendSettings {
    SmtpSecurity security = SmtpSecurity::Auto;
    int connectTimeoutMs = 30000;
    int replyTimeoutMs = 60000;
    std::string caFile;
    int intervalMs = 200;  // Timer1
    // Failed attempts at one recipient after which its card is set aside for this run (it stays
    // in the outbox); 0 keeps trying, with growing pauses.
    int maxAttempts = 0;
};

// Security, time limits, CA file and interval from the settings; unreadable values give the
// defaults.
SendSettings ReadSendSettings(const SettingsStore& settings);

// Where permanent refusals are written: date, recipient, reply.
inline constexpr const char* kDeliveryLog = "dat/delivery.log";

// The pause after the n-th failed attempt in a row (n >= 1): 2, 4, 8 ... seconds, at most five
// minutes.
int RetryPauseSeconds(int failures);

// The end of one session, for the windows and the command line.
struct SessionReport {
    SmtpOutcome outcome = SmtpOutcome::Running;
    std::string recipient;  // trimmed
    std::string status;
    std::string reply;       // the last reply, when there was one
    int retryInSeconds = 0;  // after a failure: the pause before the next attempt
    bool cardSetAside = false;
    bool cardSent = false;  // the card went to sent mail with this session
};

// The send scheduler (Timer1): at each tick it looks at the first outbox line that is due,
// prepares it once (cardSubject, cardPage) and delivers it to its recipients, one SMTP session
// each. It keeps the exact outbox line it works on: only that line moves to sent mail, and only
// once every recipient was delivered or refused for good.
class SendScheduler : private ConnectionListener {
  public:
    // The account is read at the start of each session, so edits take effect at once.
    SendScheduler(const AppDir& dir, Lists& lists, const MailAccount& account,
                  Connection& connection, Timer& tickTimer, Timer& limitTimer, const Clock& clock,
                  RandomSource& random, SendSettings settings = {});
    ~SendScheduler() override;
    SendScheduler(const SendScheduler&) = delete;
    SendScheduler& operator=(const SendScheduler&) = delete;

    void SetSettings(const SendSettings& settings);
    const SendSettings& settings() const { return m_settings; }

    // The status line changed; the recipient of the session, or empty.
    void SetOnStatus(
        std::function<void(const std::string& status, const std::string& recipient)> f) {
        m_onStatus = std::move(f);
    }
    // A reply came with another code than the last: the main window's caption.
    void SetOnCaption(std::function<void(const std::string& code)> f) {
        m_onCaption = std::move(f);
    }
    void SetOnSessionEnd(std::function<void(const SessionReport&)> f) {
        m_onSessionEnd = std::move(f);
    }
    // The outbox or sent mail changed (a card moved).
    void SetOnListsChanged(std::function<void()> f) { m_onListsChanged = std::move(f); }
    // The line that just moved from the outbox to sent mail.
    void SetOnCardMoved(std::function<void(const std::string& line)> f) {
        m_onCardMoved = std::move(f);
    }

    // Start sending: Timer1 on.
    void Start();
    // Stop sending: Timer1 off, the session closed, status "待命之中...". The card in progress
    // keeps its remaining recipients; Start resumes it.
    void Stop();
    bool Sending() const { return m_sending; }
    // The outbox was emptied: the session closed, status "待命之中...", the working state reset.
    void OutboxCleared();

    // One tick of Timer1.
    void Tick();

    bool SessionRunning() const { return m_session != nullptr; }
    // Whether there is anything left to do in this run: a session, a card in progress, or a due
    // outbox line that was not set aside.
    bool HasWork() const;

    // The working state.
    const std::string& pendingRecipients() const { return m_pendingRecipients; }
    const std::string& cardSubject() const { return m_cardSubject; }
    const std::string& cardPage() const { return m_cardPage; }
    int smtpState() const;
    // The exact outbox line in progress; empty when none.
    const std::string& cardLine() const { return m_cardLine; }
    const std::string& Status() const { return m_status; }
    const std::string& Caption() const { return m_caption; }
    // Lines set aside in this run after too many failed attempts.
    const std::set<std::string>& setAside() const { return m_setAside; }
    // Outbox lines whose date has come: after a run that stopped, the cards still to be sent,
    // the one in progress and those set aside among them.
    size_t DueCount() const;

  private:
    void OnConnected() override;
    void OnEncrypted() override;
    void OnBytes(std::string_view bytes) override;
    void OnClosed() override;
    void OnError(const std::string& message) override;

    // Events reach the session one at a time, even when an action reports one at once.
    void Post(std::function<SmtpActions(SmtpSession&)> event);
    void Execute(const SmtpActions& actions);
    void SetStatus(const std::string& status);
    void ArmLimit(int milliseconds);

    std::optional<std::string> NextDueLine() const;
    void PrepareCard(const std::string& line);
    // The first recipient not yet served (untrimmed); blank entries are dropped on the way.
    std::optional<std::string> FirstRecipient();
    void DropFirstRecipient();
    void StartSession();
    void EndSession();
    void MoveCardToSent();
    void ResetCard();
    void AbortSession();
    void LogRefusal(const std::string& recipient, const std::string& reply);

    const AppDir& m_dir;
    Lists& m_lists;
    const MailAccount& m_account;
    Connection& m_connection;
    Timer& m_tickTimer;
    Timer& m_limitTimer;
    const Clock& m_clock;
    RandomSource& m_random;
    SendSettings m_settings;

    bool m_sending = false;
    std::unique_ptr<SmtpSession> m_session;
    std::string m_recipient;
    std::deque<std::function<SmtpActions(SmtpSession&)>> m_events;
    bool m_dispatching = false;

    std::string m_cardLine;
    std::string m_pendingRecipients;
    std::string m_cardSubject;
    std::string m_cardPage;
    int m_failures = 0;
    int64_t m_retryAt = 0;
    std::set<std::string> m_setAside;

    std::string m_status;
    std::string m_caption;

    std::function<void(const std::string&, const std::string&)> m_onStatus;
    std::function<void(const std::string&)> m_onCaption;
    std::function<void(const SessionReport&)> m_onSessionEnd;
    std::function<void()> m_onListsChanged;
    std::function<void(const std::string&)> m_onCardMoved;
};

}  // namespace velmora
