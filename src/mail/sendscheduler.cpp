/*
 * Sends the outbox's due cards one recipient at a time over SMTP. Tick, driven by a timer, takes
 * the sending lock, picks the first due line, prepares its subject, page, text and picture, and
 * starts an SmtpSession for the first pending recipient. Connection events go through Post into a
 * queue, where the session turns each into actions that Execute carries out on the connection, the
 * timers and the status. EndSession records the outcome: a served recipient is dropped and the
 * line rewritten with those left, a refusal goes to the delivery log, a card with no one left
 * moves to sent mail, and a failure waits with a growing pause. m_cardLine, m_original and
 * m_pendingRecipients hold the card in progress between ticks, and ResetCard clears them and
 * releases the lock.
 */
#include "mail/sendscheduler.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/codepage.h"
#include "core/date.h"
#include "core/settings.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"

namespace velmora {

namespace {
// Upper bound on the pause between attempts, five minutes, reached from the ninth failure on.
constexpr int kMaxPauseSeconds = 5 * 60;
}  // namespace

// Timeouts are stored in seconds and become milliseconds here, while the interval is taken as
// milliseconds already. A security value that does not parse leaves the default, and fields not
// read here keep their SendSettings defaults.
SendSettings ReadSendSettings(const SettingsStore& store) {
    SendSettings settings;
    if (auto security = ParseSmtpSecurity(ReadSetting(store, settings::kSecurity)))
        settings.security = *security;
    settings.connectTimeoutMs =
        static_cast<int>(ReadSetting(store, settings::kConnectTimeout) * 1000);
    settings.replyTimeoutMs = static_cast<int>(ReadSetting(store, settings::kReplyTimeout) * 1000);
    settings.caFile = ReadSetting(store, settings::kCaFile);
    settings.intervalMs = static_cast<int>(ReadSetting(store, settings::kSendInterval));
    return settings;
}

// The pause doubles with each failure: 1 gives 2 seconds, 2 gives 4, 8 gives 256, and 9 or more
// give the 300 cap. The early return also keeps the shift from growing past the width of int.
int RetryPauseSeconds(int failures) {
    if (failures < 1) return 0;
    if (failures >= 9) return kMaxPauseSeconds;
    return std::min(kMaxPauseSeconds, 1 << failures);
}

// Both timers start disabled, and the tick timer runs Tick at the configured interval. Registering
// as the connection's listener is what brings OnConnected, OnBytes and the rest here.
SendScheduler::SendScheduler(const AppDir& dir, ListStore& store, const MailAccount& account,
                             Connection& connection, Timer& tickTimer, Timer& limitTimer,
                             const Clock& clock, RandomSource& random, SendSettings settings)
    : m_dir(dir),
      m_store(store),
      m_sendingLock(dir.Resolve(kSendingLock)),
      m_account(account),
      m_connection(connection),
      m_tickTimer(tickTimer),
      m_limitTimer(limitTimer),
      m_clock(clock),
      m_random(random),
      m_settings(std::move(settings)) {
    m_connection.SetListener(this);
    m_tickTimer.SetEnabled(false);
    m_tickTimer.SetIntervalMs(m_settings.intervalMs);
    m_tickTimer.SetOnTick([this] { Tick(); });
    m_limitTimer.SetEnabled(false);
    // The limit timer fires once: it disables itself before handing the timeout to the session.
    m_limitTimer.SetOnTick([this] {
        m_limitTimer.SetEnabled(false);
        Post([](SmtpSession& session) { return session.OnTimeout(); });
    });
}

// The timer callbacks capture this, so they are cleared, and the listener detached, before the
// connection closes and the object goes.
SendScheduler::~SendScheduler() {
    m_tickTimer.SetEnabled(false);
    m_limitTimer.SetEnabled(false);
    m_tickTimer.SetOnTick(nullptr);
    m_limitTimer.SetOnTick(nullptr);
    m_connection.SetListener(nullptr);
    m_connection.Close();
}

// Only the tick interval changes at once; the other settings reach the next session, as
// StartSession copies them into its config.
void SendScheduler::SetSettings(const SendSettings& settings) {
    m_settings = settings;
    m_tickTimer.SetIntervalMs(m_settings.intervalMs);
}

// 0 while no session runs.
int SendScheduler::smtpState() const { return m_session ? m_session->smtpState() : 0; }

// With a session running the tick timer stays off; EndSession turns it on, since m_sending is now
// true.
void SendScheduler::Start() {
    m_sending = true;
    m_stopAfterReply = false;
    if (!m_session) m_tickTimer.SetEnabled(true);
}

void SendScheduler::Stop() {
    // Cleared first, so the EndSession call below does not enable the tick timer again.
    m_sending = false;
    m_tickTimer.SetEnabled(false);
    if (m_session && m_session->state() == SmtpSession::State::Message) {
        // The server has the message whole: cut off now, it may deliver it all the same while
        // the outbox still names the recipient.
        m_stopAfterReply = true;
        SetStatus(sendstatus::kStopAfterReply);
        return;
    }
    // The message was taken (the reply to QUIT changes nothing): that is recorded now.
    if (m_session && m_session->state() == SmtpSession::State::Quit) EndSession();
    m_stopAfterReply = false;
    // The session and its queued events are dropped without an outcome; the card stays current
    // with the recipients still pending.
    AbortSession();
    FinishStop();
}

// The current card no longer exists: the session is dropped unrecorded, and ResetCard releases the
// sending lock.
void SendScheduler::OutboxCleared() {
    AbortSession();
    SetStatus(smtpstatus::kIdle);
    ResetCard();
    m_setAside.clear();
    if (m_sending) m_tickTimer.SetEnabled(true);
}

// A refused account (m_accountRefused) is kept here; RetryNow clears it as well.
void SendScheduler::ResetRetries() {
    m_failures = 0;
    m_retryAt = 0;
    m_setAside.clear();
}

void SendScheduler::RetryNow() {
    ResetRetries();
    m_accountRefused.clear();
}

// While held, Tick stops before the password check and shows kAccountOpen. Releasing the hold puts
// back the refusal text, or idle, only if that status is still shown.
void SendScheduler::Hold(bool held) {
    m_held = held;
    if (held) return;
    // A refused login is not tried again with the account as it was.
    ResetRetries();
    if (m_status == sendstatus::kAccountOpen)
        SetStatus(m_accountRefused.empty() ? std::string(smtpstatus::kIdle) : m_accountRefused);
}

// The limit timer goes first so no timeout is posted to a session that is gone.
void SendScheduler::AbortSession() {
    m_limitTimer.SetEnabled(false);
    m_connection.Close();
    m_session.reset();
    m_events.clear();
}

// A running session counts as work. A folder error, another sender or a refused account block all
// else. Otherwise the current card still queued, or any due line, counts.
bool SendScheduler::HasWork() const {
    if (m_session) return true;
    if (m_otherSender || !m_folderError.empty() || !m_accountRefused.empty()) return false;
    if (!m_cardLine.empty() && m_store.list(ListId::Outbox).IndexOf(m_cardLine) >= 0) return true;
    return NextDueLine().has_value();
}

namespace {
// The due date is the text before the first '|'; a line without one gives nothing.
std::optional<Date> LineDate(const std::string& line) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) return std::nullopt;
    return ParseDueDate(std::string_view(line).substr(0, bar));
}

// Whether the year of a line that cannot be sent has come. Without a year to go by it may be
// overdue: it counts.
bool FaultyDue(const std::string& line, int year) {
    const auto lineYear = LineYear(line);
    return !lineYear || *lineYear <= year;
}

// The line with another recipients field (the third), the rest as it was; nothing for a line
// without the separators of that field.
std::optional<std::string> WithRecipients(const std::string& line, const std::string& recipients) {
    // Example: "d|s|a;b;|rest" with "b;" gives "d|s|b;|rest"; everything from the third '|' on is
    // kept as it was.
    const size_t first = line.find('|');
    const size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    const size_t third = second == std::string::npos ? second : line.find('|', second + 1);
    if (third == std::string::npos) return std::nullopt;
    return line.substr(0, second + 1) + recipients + line.substr(third);
}

// The full-width brackets are what LogDamagedLines matches when it looks for the damaged-line mark
// at a refusal's end.
std::string Refusal(const std::string& recipient, const std::string& reply) {
    return recipient + "（" + reply + "）";
}

// A field of the delivery log's line: nothing in it may break the line or its fields.
std::string LogField(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return text;
}
}  // namespace

// Reads the delivery log, kept in the code page, as UTF-8 lines of four tab-separated fields and
// an optional fifth copy number. A line matches when its card equals the card as LogField writes
// it and its copy number, default 1, equals `copy`. Example: "t\ta@x\t550 no\tC\t2" for card C,
// copy 2, gives "a@x（550 no）".
std::vector<std::string> RefusalsOf(std::string_view deliveryLog, const std::string& cardLine,
                                    size_t copy) {
    std::vector<std::string> refusals;
    const std::string text = codepage::ToUtf8(deliveryLog);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // Lines end in CR LF, as AppendToLog writes them.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        // date and time, recipient, reply, card
        size_t tabs[3];
        size_t at = 0;
        bool whole = true;
        for (size_t& tab : tabs) {
            tab = line.find('\t', at);
            if (tab == std::string_view::npos) {
                whole = false;
                break;
            }
            at = tab + 1;
        }
        if (!whole) continue;
        std::string_view card = line.substr(tabs[2] + 1);
        // AppendToLog writes no number for the first copy, so a line without one counts as copy 1.
        size_t place = 1;
        if (const size_t tab = card.find('\t'); tab != std::string_view::npos) {
            const std::string_view number = card.substr(tab + 1);
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), place);
            // A fifth field that is not a whole decimal number leaves the line unmatched.
            if (error != std::errc() || end != number.data() + number.size()) continue;
            card = card.substr(0, tab);
        }
        if (card != LogField(cardLine) || place != copy) continue;
        refusals.push_back(Refusal(std::string(line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1)),
                                   std::string(line.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1))));
    }
    return refusals;
}

// LineFault::None gives an empty text.
const char* LineFaultText(LineFault fault) {
    switch (fault) {
        case LineFault::Damaged:
            return sendstatus::kDamagedLine;
        case LineFault::BadDate:
            return sendstatus::kBadDate;
        case LineFault::None:
            break;
    }
    return "";
}

// The first line that is neither set aside nor faulty decides: it is returned when its date is
// today or earlier, and nothing is returned when it is later.
std::optional<std::string> SendScheduler::NextDueLine() const {
    const Date today = m_clock.Today();
    for (const std::string& line : m_store.list(ListId::Outbox)) {
        if (m_setAside.count(line)) continue;
        // A line that cannot be sent is passed over rather than holding back the rest (or,
        // damaged, going to sent mail unsent); FaultyLines names it.
        if (CardLineFault(line) != LineFault::None) continue;
        // The outbox is sorted by date: when this one is not due, none after it is.
        if (today < *LineDate(line)) return std::nullopt;
        return line;
    }
    return std::nullopt;
}

// Each faulty line with its fault, and whether its year has come as FaultyDue judges it.
std::vector<FaultyLine> SendScheduler::FaultyLines() const {
    std::vector<FaultyLine> faulty;
    const int year = m_clock.Today().year;
    for (const std::string& line : m_store.list(ListId::Outbox)) {
        const LineFault fault = CardLineFault(line);
        if (fault == LineFault::None) continue;
        faulty.push_back({line, fault, FaultyDue(line, year)});
    }
    return faulty;
}

// Counts clean lines dated today or earlier, and faulty lines whose year has come; set-aside lines
// count too.
size_t SendScheduler::DueCount() const {
    const Date today = m_clock.Today();
    size_t due = 0;
    for (const std::string& line : m_store.list(ListId::Outbox)) {
        if (CardLineFault(line) != LineFault::None) {
            due += FaultyDue(line, today.year) ? 1 : 0;
            continue;
        }
        const auto date = LineDate(line);
        if (date && !(today < *date)) ++due;
    }
    return due;
}

// Runs once per outbox revision. Each due damaged line is logged at most once per run through
// m_damagedLogged, and not at all when the log already shows it with the damaged mark. The log is
// read only when a line needs checking, and at most once per call.
void SendScheduler::LogDamagedLines() {
    const uint64_t revision = m_store.Revision(ListId::Outbox);
    if (m_outboxLooked == revision) return;
    m_outboxLooked = revision;
    std::optional<std::string> log;
    for (const FaultyLine& faulty : FaultyLines()) {
        if (faulty.fault != LineFault::Damaged || !faulty.due ||
            !m_damagedLogged.insert(faulty.line).second)
            continue;
        // Named by an earlier run already.
        if (!log) log = m_dir.ReadBytes(kDeliveryLog).value_or(std::string());
        const std::string mark = std::string("（") + sendstatus::kDamagedLine + "）";
        const std::vector<std::string> named = RefusalsOf(*log, faulty.line);
        if (std::any_of(named.begin(), named.end(), [&](const std::string& refusal) {
                return refusal.size() >= mark.size() &&
                       refusal.compare(refusal.size() - mark.size(), mark.size(), mark) == 0;
            }))
            continue;
        // A line without addresses still gets one log line, with an empty recipient.
        std::vector<std::string> recipients = AddressesIn(faulty.line);
        if (recipients.empty()) recipients.emplace_back();
        for (const std::string& recipient : recipients) {
            if (std::string why = AppendToLog(recipient, sendstatus::kDamagedLine, faulty.line);
                !why.empty()) {
                // Tried again at the next tick.
                m_damagedLogged.erase(faulty.line);
                // Forgetting the revision makes the next tick look at the outbox again.
                m_outboxLooked.reset();
                SetStatus(sendstatus::kLogNotWritten + why);
                break;
            }
        }
    }
}

// Does nothing while a session runs. Each step can end the tick early: the sync, the lock, logging
// damaged lines, choosing and preparing a card, refusing unusable recipients, the hold, the
// password, the account refusal, the retry pause and room for the outcome, then the session.
void SendScheduler::Tick() {
    if (m_session) return;
    // What other programs queued, sent or deleted meanwhile.
    m_store.Sync();
    // The line in progress was deleted from the outbox: abandon it.
    if (!m_cardLine.empty() && m_store.list(ListId::Outbox).IndexOf(m_cardLine) < 0) ResetCard();
    // One program at a time sends from a data folder, or a card could go twice.
    const bool locked = m_sendingLock.TryLock();
    m_folderError = locked ? std::string() : m_sendingLock.error();
    // A lock that is not taken and reports no error means another program holds it.
    m_otherSender = !locked && m_folderError.empty();
    if (!m_folderError.empty()) {
        SetStatus(sendstatus::kFolderNotWritable + m_folderError);
        return;
    }
    if (m_otherSender) {
        SetStatus(sendstatus::kOtherSender);
        return;
    }
    LogDamagedLines();
    if (m_cardLine.empty()) {
        auto line = NextDueLine();
        // With nothing due, the lock and the reserved room are released so another program may
        // send.
        if (!line) {
            m_sendingLock.Unlock();
            m_store.ReleaseRoom();
            return;
        }
        const CardRecord record = ParseCardRecord(*line);
        PictureLookup picture;
        // While the picture is still being recorded no card is prepared; the next tick asks again.
        if (WaitForPicture(*line, record.flashUrl, picture)) return;
        PrepareCard(*line, record, std::move(picture.gif));
    }
    RefuseUnusableRecipients();
    if (!m_cardLine.empty() && !FirstRecipient()) {
        // Nothing to deliver: the card is done.
        SessionReport report;
        report.cardSent = MoveCardToSent(report);
        if (m_onSessionEnd && (report.cardSent || !report.saveError.empty()))
            m_onSessionEnd(report);
        return;
    }
    // RefuseUnusableRecipients may have cleared the card, through a save error or the move to sent
    // mail.
    if (m_cardLine.empty()) return;
    if (m_held) {
        SetStatus(sendstatus::kAccountOpen);
        return;
    }
    // An empty password is no password: the server would refuse it, and count the attempt.
    if (m_account.password.empty()) {
        SetStatus(sendstatus::kNoPassword);
        return;
    }
    // A refused login waits for Hold(false) or RetryNow.
    if (!m_accountRefused.empty()) return;
    // The pause set by EndSession after a failure.
    if (m_clock.Now().epochSeconds < m_retryAt) return;
    if (!OutcomeRecordable()) return;
    StartSession();
}

// Reserves 64 KiB plus four times the two lines: with a 200-byte line and a 300-byte original,
// 67536 bytes. Without the room, sending stops and the card is given up before any session begins.
bool SendScheduler::OutcomeRecordable() {
    // What the outcome writes: the line, the line it becomes and the card as queued, in the
    // journal, and a refusal's line in the delivery log; with room to spare.
    const uint64_t bytes = 64 * 1024 + 4 * (m_cardLine.size() + m_original.size());
    const WriteResult room = m_store.KeepRoom(bytes);
    if (room) return true;
    // A recipient whose outcome cannot be written would get the card again at the next run.
    SessionReport report;
    if (auto recipient = FirstRecipient()) report.recipient = TrimSpaces(*recipient);
    StopForSaveError("nothing was sent, as the outcome could not be recorded: " + room.error(),
                     report);
    SetStatus(sendstatus::kOutcomeNotRecordable + room.error());
    if (m_onSessionEnd) m_onSessionEnd(report);
    return false;
}

// True while the picture source reports Recording, for up to kPictureWaitSeconds counted from the
// first tick that saw this line. After that it gives up, and the card is prepared with whatever
// the lookup returned.
bool SendScheduler::WaitForPicture(const std::string& line, const std::string& movie,
                                   PictureLookup& lookup) {
    if (!m_pictureSource) return false;
    lookup = m_pictureSource(movie);
    if (lookup.state != PictureLookup::State::Recording) {
        m_pictureWaitLine.clear();
        return false;
    }
    const int64_t now = m_clock.Now().epochSeconds;
    if (m_pictureWaitLine != line) {
        m_pictureWaitLine = line;
        m_pictureWaitSince = now;
    }
    if (now - m_pictureWaitSince >= kPictureWaitSeconds) return false;
    SetStatus(sendstatus::kWaitingForPicture);
    return true;
}

// m_original is the card as first queued, which the move to sent mail and the log use. Recipients
// come from the record, and the failure count starts again for the new card.
void SendScheduler::PrepareCard(const std::string& line, const CardRecord& record,
                                std::string picture) {
    m_cardPicture = std::move(picture);
    m_pictureWaitLine.clear();
    m_cardLine = line;
    m_original = m_store.OriginalOf(line);
    m_refused.clear();
    m_cardSubject = record.subject;
    m_pendingRecipients = record.recipients;
    m_cardPage = m_renderer.Render(record).page;
    m_cardText = CardText(record);
    m_failures = 0;
    m_retryAt = 0;
}

// Drops blank entries from the front as it goes, and returns the next one untrimmed. Example: " ;
// a@x;b" loses " ;" and gives " a@x".
std::optional<std::string> SendScheduler::FirstRecipient() {
    while (!m_pendingRecipients.empty()) {
        const size_t semicolon = m_pendingRecipients.find(';');
        // The last address may lack its ";": it is served all the same.
        std::string recipient = m_pendingRecipients.substr(0, semicolon);
        if (!TrimSpaces(recipient).empty()) return recipient;
        DropFirstRecipient();
    }
    return std::nullopt;
}

// Without a ';' the last recipient takes the whole rest with it.
void SendScheduler::DropFirstRecipient() {
    const size_t semicolon = m_pendingRecipients.find(';');
    m_pendingRecipients.erase(0,
                              semicolon == std::string::npos ? std::string::npos : semicolon + 1);
}

// Each recipient with a control character is refused and logged without a session, until the first
// one that can be tried, none left, or no card. When the refusal empties the card and progress is
// saved, the card moves to sent mail.
void SendScheduler::RefuseUnusableRecipients() {
    while (!m_cardLine.empty()) {
        const auto recipient = FirstRecipient();
        if (!recipient || !HasControlCharacter(TrimSpaces(*recipient))) return;
        SessionReport report;
        report.recipient = TrimSpaces(*recipient);
        report.outcome = SmtpOutcome::Refused;
        report.reply = smtpstatus::kBadAddress;
        LogRefusal(report.recipient, report.reply, report);
        DropFirstRecipient();
        if (SaveProgress(report) && !FirstRecipient()) report.cardSent = MoveCardToSent(report);
        if (m_onSessionEnd) m_onSessionEnd(report);
    }
}

// Rewrites the outbox line in one change set: the old line goes, the line with the remaining
// recipients comes in, and it stays linked to the original. m_cardLine then follows the new line,
// so later IndexOf checks find it. False only after a failed write, once sending has stopped.
bool SendScheduler::SaveProgress(SessionReport& report) {
    if (!FirstRecipient()) return true;  // the move to sent mail records the end
    const auto next = WithRecipients(m_cardLine, m_pendingRecipients);
    // A line without its separators cannot say what is left: it stays as it is, and only this
    // run knows which recipients were served.
    if (!next || *next == m_cardLine) return true;
    auto applied = m_store.Apply({ListChange::RemoveCard(m_cardLine, m_original),
                                  ListChange::Add(ListId::Outbox, *next),
                                  ListChange::Origin(*next, m_original)});
    if (!applied.write) {
        StopForSaveError(applied.write.error(), report);
        return false;
    }
    m_cardLine = *next;
    if (m_onListsChanged) m_onListsChanged();
    return true;
}

// Stops sending altogether. ResetCard releases the lock and the card is given up; its outbox line
// keeps the last saved recipients.
void SendScheduler::StopForSaveError(const std::string& error, SessionReport& report) {
    report.saveError = error;
    m_sending = false;
    m_tickTimer.SetEnabled(false);
    ResetCard();
    m_store.ReleaseRoom();
    SetStatus(sendstatus::kProgressNotSaved + error);
}

// One recipient per session. The tick timer stays off until EndSession, and any leftover
// connection is closed first. The session starts through Post, so its first actions run through
// the same dispatch as every later event.
void SendScheduler::StartSession() {
    auto recipient = FirstRecipient();
    if (!recipient) return;
    m_tickTimer.SetEnabled(false);
    m_connection.Close();
    m_recipient = *recipient;

    const SmtpServerAddress server = ParseSmtpServer(m_account.smtpServer);
    SmtpSessionConfig config;
    config.userName = m_account.userName;
    config.mailDomain = m_account.mailDomain;
    config.password = m_account.password;
    config.recipient = m_recipient;
    config.subject = m_cardSubject;
    config.page = m_cardPage;
    config.text = m_cardText;
    config.picture = m_cardPicture;
    config.date = m_clock.Now();
    config.messageId = UniqueMessageToken(config.date);
    config.host = server.host;
    config.port = server.port;
    config.hostName = m_settings.hostName;
    config.security = m_settings.security;
    config.tls.caFile = m_settings.caFile;
    config.connectTimeoutMs = m_settings.connectTimeoutMs;
    config.replyTimeoutMs = m_settings.replyTimeoutMs;
    m_session = std::make_unique<SmtpSession>(std::move(config), m_random);
    m_events.clear();
    Post([](SmtpSession& session) { return session.Start(); });
}

// Re-entrant: an event posted while dispatching, from a callback reached through Execute, waits in
// the queue and runs in order in the outer loop. The loop stops when the session ends, and events
// still queued are then dropped. A change in the session's last reply code is passed on as the
// caption.
void SendScheduler::Post(std::function<SmtpActions(SmtpSession&)> event) {
    if (!m_session) return;
    m_events.push_back(std::move(event));
    if (m_dispatching) return;
    m_dispatching = true;
    while (!m_events.empty() && m_session) {
        auto next = std::move(m_events.front());
        m_events.pop_front();
        const SmtpActions actions = next(*m_session);
        if (m_session && !m_session->lastCode().empty() && m_session->lastCode() != m_caption) {
            m_caption = m_session->lastCode();
            if (m_onCaption) m_onCaption(m_caption);
        }
        Execute(actions);
        // Stopping waited for the reply to the message: once it is taken, nothing more.
        if (m_stopAfterReply && m_session && m_session->state() == SmtpSession::State::Quit)
            EndSession();
    }
    m_events.clear();
    m_dispatching = false;
}

// Actions after End, or after anything that ended the session, are not carried out.
void SendScheduler::Execute(const SmtpActions& actions) {
    for (const SmtpAction& action : actions) {
        if (!m_session) return;
        switch (action.kind) {
            case SmtpAction::Kind::Connect: {
                const SmtpSessionConfig& config = m_session->config();
                m_connection.Connect(config.host, config.port, action.tlsMode, config.tls);
                break;
            }
            case SmtpAction::Kind::Send:
                m_connection.Send(action.text);
                break;
            case SmtpAction::Kind::StartTls:
                m_connection.StartTls();
                break;
            case SmtpAction::Kind::Close:
                m_connection.Close();
                break;
            case SmtpAction::Kind::Status:
                SetStatus(action.text);
                break;
            case SmtpAction::Kind::ArmTimer:
                ArmLimit(action.milliseconds);
                break;
            case SmtpAction::Kind::StopTimer:
                m_limitTimer.SetEnabled(false);
                break;
            case SmtpAction::Kind::End:
                EndSession();
                return;
        }
    }
}

// Disabling before the new interval starts the countdown afresh, even when the timer was running.
void SendScheduler::ArmLimit(int milliseconds) {
    m_limitTimer.SetEnabled(false);
    m_limitTimer.SetIntervalMs(milliseconds);
    m_limitTimer.SetEnabled(true);
}

// An unchanged status reports nothing; the recipient goes along only while a session runs.
void SendScheduler::SetStatus(const std::string& status) {
    if (status == m_status) return;
    m_status = status;
    if (m_onStatus) m_onStatus(m_status, m_session ? TrimSpaces(m_recipient) : std::string());
}

// Moving the session out makes m_session empty, which ends Post's loop and Execute's actions. The
// outbox is synced first, so a card deleted meanwhile is seen.
void SendScheduler::EndSession() {
    std::unique_ptr<SmtpSession> session = std::move(m_session);
    m_limitTimer.SetEnabled(false);
    m_connection.Close();

    SessionReport report;
    report.outcome = session->Outcome();
    report.recipient = TrimSpaces(m_recipient);
    report.status = session->status();
    report.reply = session->lastReply();
    m_store.Sync();
    const bool cardStillQueued = m_store.list(ListId::Outbox).IndexOf(m_cardLine) >= 0;

    switch (report.outcome) {
        case SmtpOutcome::Refused:
            LogRefusal(report.recipient, report.reply, report);
            // A refusal is logged, then counts like a delivery: the recipient is served and the
            // card moves on.
            [[fallthrough]];
        case SmtpOutcome::Delivered:
            DropFirstRecipient();
            m_failures = 0;
            m_retryAt = 0;
            if (cardStillQueued) SaveProgress(report);
            break;
        case SmtpOutcome::NotTaken:
        case SmtpOutcome::Deferred:
        case SmtpOutcome::Running:
            // No retry is counted: sending waits for the account to change.
            if (session->NeedsAccountChange()) {
                // The same account would be refused again, and providers lock an account
                // after a few refused logins.
                m_accountRefused = report.status;
                report.waitsForAccount = true;
                break;
            }
            ++m_failures;
            report.retryInSeconds = RetryPauseSeconds(m_failures);
            m_retryAt = m_clock.Now().epochSeconds + report.retryInSeconds;
            // Example with maxAttempts 3: the third failure sets the line aside for this run and
            // gives up the card, reporting no retry. With maxAttempts 0 it retries without end.
            if (m_settings.maxAttempts > 0 && m_failures >= m_settings.maxAttempts) {
                report.cardSetAside = cardStillQueued;
                report.retryInSeconds = 0;
                if (cardStillQueued) m_setAside.insert(m_cardLine);
                ResetCard();
            } else {
                SetStatus(report.status + "（" + std::to_string(report.retryInSeconds) +
                          sendstatus::kRetryIn + "）");
            }
            break;
    }

    // A save error has cleared the card already; otherwise a card with no one left goes to sent
    // mail.
    if (!m_cardLine.empty()) {
        if (!cardStillQueued) {
            ResetCard();  // deleted while it was being sent
        } else if (!FirstRecipient() && report.saveError.empty()) {
            report.cardSent = MoveCardToSent(report);
        }
    }
    if (m_onSessionEnd) m_onSessionEnd(report);
    if (m_stopAfterReply) FinishStop();
    if (m_sending) m_tickTimer.SetEnabled(true);
}

// The session has ended; only the lock and the reserved room remain to release.
void SendScheduler::FinishStop() {
    m_stopAfterReply = false;
    // The card keeps its remaining recipients for a start; meanwhile another program may send
    // from the folder, and a card it took on is abandoned here when it is seen changed.
    m_sendingLock.Unlock();
    m_store.ReleaseRoom();
    SetStatus(smtpstatus::kIdle);
}

// The original, not the rewritten line, goes to sent mail. False when the line was no longer
// queued or the write failed. The refusals gathered for this card are joined into one status with
// full-width semicolons.
bool SendScheduler::MoveCardToSent(SessionReport& report) {
    const std::string line = m_cardLine;
    const std::string original = m_original;
    const bool queued = m_store.list(ListId::Outbox).IndexOf(line) >= 0;
    if (queued) {
        auto applied = m_store.Apply(
            {ListChange::RemoveCard(line, original), ListChange::Add(ListId::Sent, original)});
        if (!applied.write) {
            StopForSaveError(applied.write.error(), report);
            return false;
        }
    }
    report.refused = m_refused;
    ResetCard();
    if (!queued) return false;
    if (!report.refused.empty()) {
        std::string text = sendstatus::kCardRefused;
        for (size_t i = 0; i < report.refused.size(); ++i)
            text += (i ? "；" : "") + report.refused[i];
        SetStatus(text);
    }
    if (m_onCardMoved) m_onCardMoved(original);
    if (m_onListsChanged) m_onListsChanged();
    return true;
}

// Clearing the card also releases the sending lock; Tick takes it again before the next card.
void SendScheduler::ResetCard() {
    m_cardLine.clear();
    m_original.clear();
    m_refused.clear();
    m_pendingRecipients.clear();
    m_cardSubject.clear();
    m_cardPage.clear();
    m_cardText.clear();
    m_cardPicture.clear();
    m_failures = 0;
    m_retryAt = 0;
    m_sendingLock.Unlock();
}

// Writes "date time, recipient, reply, card" and, when identical cards are already in sent mail,
// the copy this one will be: with two there, "\t3". Gives the error text, empty when the line was
// written.
std::string SendScheduler::AppendToLog(const std::string& recipient, const std::string& reply,
                                       const std::string& card) {
    const LocalTime now = m_clock.Now();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::string line = FormatDate(now.date) + " " + time + "\t" + LogField(recipient) + "\t" +
                       LogField(reply) + "\t" + LogField(card);
    // The card goes to sent mail after the cards there that read the same: from the second on,
    // its place among them tells its refusals from theirs.
    const TextList& sent = m_store.list(ListId::Sent);
    if (const auto copy = std::count(sent.begin(), sent.end(), card) + 1; copy > 1)
        line += "\t" + std::to_string(copy);
    line += "\r\n";
    return AppendDurably(m_dir.Resolve(kDeliveryLog), codepage::FromUtf8(line));
}

// Logged against the original, the card as it will read in sent mail, so RefusalsOf can find it
// there. m_refused gathers the refusals for the status shown when the card moves.
void SendScheduler::LogRefusal(const std::string& recipient, const std::string& reply,
                               SessionReport& report) {
    m_refused.push_back(Refusal(recipient, reply));
    const std::string why = AppendToLog(recipient, reply, m_original);
    if (!why.empty()) {
        report.logError = why;
        SetStatus(sendstatus::kLogNotWritten + why);
    }
}

void SendScheduler::OnConnected() {
    // The local address is taken when the event arrives, not when the session handles it.
    Post([address = m_connection.LocalAddress()](SmtpSession& session) {
        return session.OnConnected(address);
    });
}

void SendScheduler::OnEncrypted() {
    Post([](SmtpSession& session) { return session.OnEncrypted(); });
}

void SendScheduler::OnBytes(std::string_view bytes) {
    // The view may not outlive this call, so the bytes are copied for the queued event.
    Post([data = std::string(bytes)](SmtpSession& session) { return session.OnBytes(data); });
}

void SendScheduler::OnClosed() {
    Post([](SmtpSession& session) { return session.OnClosed(); });
}

void SendScheduler::OnError(const std::string& message) {
    Post([message](SmtpSession& session) { return session.OnError(message); });
}

}  // namespace velmora
