#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/appdir.h"
#include "core/liststore.h"
#include "core/mailaccount.h"
#include "core/settings.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "mail/smtpsession.h"
#include "platform/clock.h"
#include "platform/connection.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/settingsstore.h"
#include "platform/timer.h"

namespace velmora {

// What sending reads from the settings besides the account.
struct SendSettings {
    SmtpSecurity security = SmtpSecurity::Auto;
    int connectTimeoutMs = settings::kConnectTimeout.defaultValue * 1000;
    int replyTimeoutMs = settings::kReplyTimeout.defaultValue * 1000;
    std::string caFile;
    int intervalMs = settings::kSendInterval.defaultValue;  // Timer1
    // Failed attempts at one recipient after which its card is set aside for this run (it stays
    // in the outbox); 0 keeps trying, with growing pauses.
    int maxAttempts = 0;
    // This machine's fully qualified name, which EHLO gives; empty when it has none.
    std::string hostName;
};

// Security, time limits, CA file and interval from the settings; unreadable values give the
// defaults.
SendSettings ReadSendSettings(const SettingsStore& settings);

// Where permanent refusals are written, one line each: date and time, recipient, reply and the
// card's line, separated by tabs.
inline constexpr const char* kDeliveryLog = "dat/delivery.log";
// Held by the program that is sending a card from the data folder, so no card goes twice.
inline constexpr const char* kSendingLock = "dat/sending.lock";

// Status texts of the scheduler itself.
namespace sendstatus {
inline constexpr const char* kOtherSender = "另一个程序正在发送这个数据文件夹中的贺卡";
inline constexpr const char* kFolderNotWritable = "数据文件夹无法写入，没有发送：";
inline constexpr const char* kRetryIn = "秒后重试";  // after the number of seconds
inline constexpr const char* kProgressNotSaved = "无法保存发送进度，已停止发送：";
inline constexpr const char* kOutcomeNotRecordable = "发送结果无法记录，贺卡没有发出，已停止发送：";
inline constexpr const char* kCardRefused = "贺卡已移到已发送邮件，以下收件人拒收：";
inline constexpr const char* kLogNotWritten = "无法写入dat/delivery.log：";
inline constexpr const char* kWaitingForPicture = "正在录制贺卡动画，录完即发送…";
inline constexpr const char* kAccountOpen = "邮件帐号设置窗口关闭后开始发送";
inline constexpr const char* kStopAfterReply = "邮件已发出，等待服务器确认后停止…";
// Why an outbox line is never sent; the delivery log gives the first as the reply.
inline constexpr const char* kDamagedLine = "贺卡记录已损坏（缺少字段），无法发送";
inline constexpr const char* kBadDate =
    "发送日期无效（应为1970至9999年间存在的日期yyyy/mm/dd），无法发送";
inline constexpr const char* kNoPassword = "没有密码，请在邮件帐号设置中填写";
}  // namespace sendstatus

// An outbox line that can never be sent as it stands, and whether its year has come.
struct FaultyLine {
    std::string line;
    LineFault fault = LineFault::None;
    bool due = false;
};
// The status text of a fault; empty for none.
const char* LineFaultText(LineFault fault);

// What the scheduler learns of a card's animated picture when it prepares the card.
struct PictureLookup {
    enum class State {
        None,       // no picture (or none is to go with the mail)
        Recording,  // one is being recorded: the card waits for it, a while
        Ready,      // `gif` goes with the mail
    } state = State::None;
    std::string gif;
};

// A card whose picture is still being recorded waits at most this long before it goes without.
inline constexpr int kPictureWaitSeconds = 60;

// The refusals written to the delivery log for a card (as its original line reads), one
// "recipient（reply）" each, in the order they came. Of cards that read the same, `copy` is the
// card's place among them in sent mail (1 the first): a refusal's line names it from the second
// on, after the card, so each card has its own.
std::vector<std::string> RefusalsOf(std::string_view deliveryLog, const std::string& cardLine,
                                    size_t copy = 1);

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
    // The login or the sender address was refused: nothing is tried again until the account
    // changes or sending is started by hand.
    bool waitsForAccount = false;
    bool cardSent = false;  // the card went to sent mail with this session
    // Recipients of the card refused for good, "recipient（reply）", when it went to sent mail.
    std::vector<std::string> refused;
    std::string saveError;  // the progress could not be written: sending stopped
    std::string logError;   // the refusal could not be written to the delivery log
};

// The send scheduler (Timer1): at each tick it looks at the first outbox line that is due,
// prepares it once (cardSubject, cardPage) and delivers it to its recipients, one SMTP session
// each. It keeps the exact outbox line it works on: only that line moves to sent mail, and only
// once every recipient was delivered or refused for good.
class SendScheduler : private ConnectionListener {
  public:
    // The account is read at the start of each session, so edits take effect at once. Every
    // recipient served changes the outbox line at once (it keeps the recipients still to do);
    // the card's whole line goes to sent mail when the last one is done.
    SendScheduler(const AppDir& dir, ListStore& store, const MailAccount& account,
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
    // Where a card's picture is looked up, by its Flash address, when the card is prepared.
    void SetPictureSource(std::function<PictureLookup(const std::string& movie)> f) {
        m_pictureSource = std::move(f);
    }

    // Start sending: Timer1 on.
    void Start();
    // Stop sending: Timer1 off, the session closed, status "待命之中...". The card in progress
    // keeps its remaining recipients; Start resumes it. A session whose message the server has
    // whole is not cut off: it waits for the server's reply (within the reply time limit) so
    // the outcome is recorded and the recipient not sent the card again; SessionRunning()
    // says when it is over.
    void Stop();
    bool Sending() const { return m_sending; }
    // The outbox was emptied: the session closed, status "待命之中...", the working state reset.
    void OutboxCleared();
    // The account changed or sending was started by hand: the next attempt comes now, not
    // after the pause that follows a failure, also after a refused login.
    void RetryNow();
    // While held no session starts (one under way goes on): an account being typed would be
    // tried, and refused, at every key. Letting go tries at once, unless the login was refused
    // and the account is as it was. No session starts without a password either.
    void Hold(bool held);

    // One tick of Timer1.
    void Tick();

    bool SessionRunning() const { return m_session != nullptr; }
    // Whether there is anything left to do in this run: a session, a card in progress, or a due
    // outbox line that was not set aside (and no other program is sending, and the account was
    // not refused).
    bool HasWork() const;
    // The last tick found another program sending from the data folder.
    bool OtherSender() const { return m_otherSender; }
    // Why the last tick could not take the sending lock when no other program holds it: the
    // data folder cannot be written, so nothing is sent. Empty otherwise.
    const std::string& folderError() const { return m_folderError; }

    // The working state.
    const std::string& pendingRecipients() const { return m_pendingRecipients; }
    const std::string& cardSubject() const { return m_cardSubject; }
    const std::string& cardPage() const { return m_cardPage; }
    // The picture that goes with the card in progress, or empty.
    const std::string& cardPicture() const { return m_cardPicture; }
    int smtpState() const;
    // The exact outbox line in progress (it loses its recipients as they are served); empty
    // when none.
    const std::string& cardLine() const { return m_cardLine; }
    // The card as it was queued, which goes to sent mail.
    const std::string& originalLine() const { return m_original; }
    const std::string& status() const { return m_status; }
    const std::string& caption() const { return m_caption; }
    // Lines set aside in this run after too many failed attempts.
    const std::set<std::string>& setAside() const { return m_setAside; }
    // Outbox lines whose date has come: after a run that stopped, the cards still to be sent,
    // the one in progress and those set aside among them, and the lines that cannot be sent
    // whose year has come.
    size_t DueCount() const;
    // Outbox lines that can never be sent as they stand (a damaged line, a date that is no
    // day), in outbox order. They stay in the outbox until the user mends or deletes them.
    std::vector<FaultyLine> FaultyLines() const;
    // The recipients of a damaged line whose year has come are written to the delivery log
    // once (a later run finds them there): nobody was sent that card. Each tick does it.
    void LogDamagedLines();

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
    // The failures, the pause after them and the cards set aside: the next attempt comes now.
    void ResetRetries();

    std::optional<std::string> NextDueLine() const;
    // Whether the card of `line`, whose Flash address is `movie`, waits for its picture a while
    // longer.
    bool WaitForPicture(const std::string& line, const std::string& movie, PictureLookup& lookup);
    void PrepareCard(const std::string& line, const CardRecord& record, std::string picture);
    // The first recipient not yet served (untrimmed); blank entries are dropped on the way.
    std::optional<std::string> FirstRecipient();
    void DropFirstRecipient();
    // Recipients that no server could take (a control character in the address) are refused
    // for good without a session.
    void RefuseUnusableRecipients();
    // The first recipient was served: the outbox line keeps the ones still to do.
    bool SaveProgress(SessionReport& report);
    void StartSession();
    void EndSession();
    // The card is done: its line leaves the outbox and the card as queued goes to sent mail.
    bool MoveCardToSent(SessionReport& report);
    void ResetCard();
    void AbortSession();
    // Sending stopped while the reply to the message was awaited: the session is over.
    void FinishStop();
    void LogRefusal(const std::string& recipient, const std::string& reply, SessionReport& report);
    // Appends one line to the delivery log; gives why it could not be written, or nothing.
    std::string AppendToLog(const std::string& recipient, const std::string& reply,
                            const std::string& card);
    void StopForSaveError(const std::string& error, SessionReport& report);
    // Before a session: its outcome will reach the disk (room is kept for it). Else nothing is
    // sent, sending stops, and the report says why.
    bool OutcomeRecordable();

    const AppDir& m_dir;
    ListStore& m_store;
    FileLock m_sendingLock;
    const MailAccount& m_account;
    Connection& m_connection;
    Timer& m_tickTimer;
    Timer& m_limitTimer;
    const Clock& m_clock;
    RandomSource& m_random;
    SendSettings m_settings;

    bool m_sending = false;
    bool m_held = false;
    bool m_stopAfterReply = false;
    std::unique_ptr<SmtpSession> m_session;
    std::string m_recipient;
    std::deque<std::function<SmtpActions(SmtpSession&)>> m_events;
    bool m_dispatching = false;

    std::string m_cardLine;
    std::string m_original;
    std::vector<std::string> m_refused;
    bool m_otherSender = false;
    std::string m_folderError;
    std::string m_pendingRecipients;
    std::string m_cardSubject;
    std::string m_cardPage;
    std::string m_cardText;  // the card as plain text, for the mail's text part
    CardRenderer m_renderer{m_dir};
    std::string m_cardPicture;
    std::string m_pictureWaitLine;  // the card that waits for its picture, since when
    int64_t m_pictureWaitSince = 0;
    int m_failures = 0;
    // The account was refused (its status is kept): no session until it changes.
    std::string m_accountRefused;
    int64_t m_retryAt = 0;
    std::set<std::string> m_setAside;
    std::set<std::string> m_damagedLogged;   // damaged lines the delivery log names
    std::optional<uint64_t> m_outboxLooked;  // the outbox's revision LogDamagedLines saw

    std::string m_status;
    std::string m_caption;

    std::function<void(const std::string&, const std::string&)> m_onStatus;
    std::function<void(const std::string&)> m_onCaption;
    std::function<void(const SessionReport&)> m_onSessionEnd;
    std::function<void()> m_onListsChanged;
    std::function<void(const std::string&)> m_onCardMoved;
    std::function<PictureLookup(const std::string&)> m_pictureSource;
};

}  // namespace velmora
