#include "mail/sendscheduler.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/codepage.h"
#include "core/date.h"
#include "core/settings.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"

namespace velmora {

namespace {
constexpr int kMaxPauseSeconds = 5 * 60;

std::optional<long> WholeNumber(const std::string& text, long min, long max) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}
}  // namespace

SendSettings ReadSendSettings(const SettingsStore& store) {
    SendSettings settings;
    if (auto security = ParseSmtpSecurity(ReadSetting(store, settings::kSecurity)))
        settings.security = *security;
    if (auto seconds = WholeNumber(ReadSetting(store, settings::kConnectTimeout), 1, 3600))
        settings.connectTimeoutMs = static_cast<int>(*seconds * 1000);
    if (auto seconds = WholeNumber(ReadSetting(store, settings::kReplyTimeout), 1, 3600))
        settings.replyTimeoutMs = static_cast<int>(*seconds * 1000);
    settings.caFile = ReadSetting(store, settings::kCaFile);
    if (auto interval = WholeNumber(ReadSetting(store, settings::kSendInterval), 0, 60000))
        settings.intervalMs = static_cast<int>(*interval);
    return settings;
}

int RetryPauseSeconds(int failures) {
    if (failures < 1) return 0;
    if (failures >= 9) return kMaxPauseSeconds;
    return std::min(kMaxPauseSeconds, 1 << failures);
}

SendScheduler::SendScheduler(const AppDir& dir, Lists& lists, const MailAccount& account,
                             Connection& connection, Timer& tickTimer, Timer& limitTimer,
                             const Clock& clock, RandomSource& random, SendSettings settings)
    : m_dir(dir),
      m_lists(lists),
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
    m_limitTimer.SetOnTick([this] {
        m_limitTimer.SetEnabled(false);
        Post([](SmtpSession& session) { return session.OnTimeout(); });
    });
}

SendScheduler::~SendScheduler() {
    m_tickTimer.SetEnabled(false);
    m_limitTimer.SetEnabled(false);
    m_tickTimer.SetOnTick(nullptr);
    m_limitTimer.SetOnTick(nullptr);
    m_connection.SetListener(nullptr);
    m_connection.Close();
}

void SendScheduler::SetSettings(const SendSettings& settings) {
    m_settings = settings;
    m_tickTimer.SetIntervalMs(m_settings.intervalMs);
}

int SendScheduler::smtpState() const { return m_session ? m_session->smtpState() : 0; }

void SendScheduler::Start() {
    m_sending = true;
    if (!m_session) m_tickTimer.SetEnabled(true);
}

void SendScheduler::Stop() {
    m_sending = false;
    m_tickTimer.SetEnabled(false);
    AbortSession();
    SetStatus(smtpstatus::kIdle);
}

void SendScheduler::OutboxCleared() {
    AbortSession();
    SetStatus(smtpstatus::kIdle);
    ResetCard();
    m_setAside.clear();
    if (m_sending) m_tickTimer.SetEnabled(true);
}

void SendScheduler::AbortSession() {
    m_limitTimer.SetEnabled(false);
    m_connection.Close();
    m_session.reset();
    m_events.clear();
}

bool SendScheduler::HasWork() const {
    if (m_session) return true;
    if (!m_cardLine.empty() && m_lists.outbox.IndexOf(m_cardLine) >= 0) return true;
    return NextDueLine().has_value();
}

namespace {
std::optional<Date> LineDate(const std::string& line) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) return std::nullopt;
    return ParseDate(std::string_view(line).substr(0, bar));
}
}  // namespace

std::optional<std::string> SendScheduler::NextDueLine() const {
    const Date today = m_clock.Today();
    for (const std::string& line : m_lists.outbox) {
        if (m_setAside.count(line)) continue;
        const auto date = LineDate(line);
        // A line whose date cannot be read is passed over rather than holding back the rest.
        if (!date) continue;
        // The outbox is sorted by date: when this one is not due, none after it is.
        if (today < *date) return std::nullopt;
        return line;
    }
    return std::nullopt;
}

size_t SendScheduler::DueCount() const {
    const Date today = m_clock.Today();
    return static_cast<size_t>(
        std::count_if(m_lists.outbox.begin(), m_lists.outbox.end(), [&](const std::string& line) {
            const auto date = LineDate(line);
            return date && !(today < *date);
        }));
}

void SendScheduler::Tick() {
    if (m_session) return;
    // The line in progress was deleted from the outbox: abandon it.
    if (!m_cardLine.empty() && m_lists.outbox.IndexOf(m_cardLine) < 0) ResetCard();
    if (m_cardLine.empty()) {
        auto line = NextDueLine();
        if (!line) return;
        PrepareCard(*line);
        if (!FirstRecipient()) {
            // Nothing to deliver: the card is done.
            MoveCardToSent();
            return;
        }
    }
    if (m_clock.Now().epochSeconds < m_retryAt) return;
    StartSession();
}

void SendScheduler::PrepareCard(const std::string& line) {
    const CardRecord record = ParseCardRecord(line);
    m_cardLine = line;
    m_cardSubject = record.subject;
    m_pendingRecipients = record.recipients;
    m_cardPage = RenderCardPage(m_dir, CardCatalogues::Load(m_dir), record);
    m_failures = 0;
    m_retryAt = 0;
}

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

void SendScheduler::DropFirstRecipient() {
    const size_t semicolon = m_pendingRecipients.find(';');
    m_pendingRecipients.erase(0,
                              semicolon == std::string::npos ? std::string::npos : semicolon + 1);
}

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
    config.date = m_clock.Now();
    config.host = server.host;
    config.port = server.port;
    config.security = m_settings.security;
    config.tls.caFile = m_settings.caFile;
    config.connectTimeoutMs = m_settings.connectTimeoutMs;
    config.replyTimeoutMs = m_settings.replyTimeoutMs;
    m_session = std::make_unique<SmtpSession>(std::move(config), m_random);
    m_events.clear();
    Post([](SmtpSession& session) { return session.Start(); });
}

void SendScheduler::Post(std::function<SmtpActions(SmtpSession&)> event) {
    if (!m_session) return;
    m_events.push_back(std::move(event));
    if (m_dispatching) return;
    m_dispatching = true;
    while (!m_events.empty() && m_session) {
        auto next = std::move(m_events.front());
        m_events.pop_front();
        const SmtpActions actions = next(*m_session);
        if (m_session && !m_session->LastCode().empty() && m_session->LastCode() != m_caption) {
            m_caption = m_session->LastCode();
            if (m_onCaption) m_onCaption(m_caption);
        }
        Execute(actions);
    }
    m_events.clear();
    m_dispatching = false;
}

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

void SendScheduler::ArmLimit(int milliseconds) {
    m_limitTimer.SetEnabled(false);
    m_limitTimer.SetIntervalMs(milliseconds);
    m_limitTimer.SetEnabled(true);
}

void SendScheduler::SetStatus(const std::string& status) {
    if (status == m_status) return;
    m_status = status;
    if (m_onStatus) m_onStatus(m_status, m_session ? TrimSpaces(m_recipient) : std::string());
}

void SendScheduler::EndSession() {
    std::unique_ptr<SmtpSession> session = std::move(m_session);
    m_limitTimer.SetEnabled(false);
    m_connection.Close();

    SessionReport report;
    report.outcome = session->Outcome();
    report.recipient = TrimSpaces(m_recipient);
    report.status = session->Status();
    report.reply = session->LastReply();
    const bool cardStillQueued = m_lists.outbox.IndexOf(m_cardLine) >= 0;

    switch (report.outcome) {
        case SmtpOutcome::Refused:
            LogRefusal(report.recipient, report.reply);
            [[fallthrough]];
        case SmtpOutcome::Delivered:
            DropFirstRecipient();
            m_failures = 0;
            m_retryAt = 0;
            break;
        case SmtpOutcome::NotTaken:
        case SmtpOutcome::Deferred:
        case SmtpOutcome::Running:
            ++m_failures;
            report.retryInSeconds = RetryPauseSeconds(m_failures);
            m_retryAt = m_clock.Now().epochSeconds + report.retryInSeconds;
            if (m_settings.maxAttempts > 0 && m_failures >= m_settings.maxAttempts) {
                report.cardSetAside = cardStillQueued;
                report.retryInSeconds = 0;
                if (cardStillQueued) m_setAside.insert(m_cardLine);
                ResetCard();
            }
            break;
    }

    if (!m_cardLine.empty()) {
        if (!cardStillQueued) {
            ResetCard();  // deleted while it was being sent
        } else if (!FirstRecipient()) {
            MoveCardToSent();
            report.cardSent = true;
        }
    }
    if (m_onSessionEnd) m_onSessionEnd(report);
    if (m_sending) m_tickTimer.SetEnabled(true);
}

void SendScheduler::MoveCardToSent() {
    const std::string line = m_cardLine;
    const long index = m_lists.outbox.IndexOf(line);
    if (index >= 0) {
        m_lists.outbox.RemoveAt(static_cast<size_t>(index));
        m_lists.sent.Add(line);
    }
    ResetCard();
    if (index < 0) return;
    if (m_onCardMoved) m_onCardMoved(line);
    if (m_onListsChanged) m_onListsChanged();
}

void SendScheduler::ResetCard() {
    m_cardLine.clear();
    m_pendingRecipients.clear();
    m_cardSubject.clear();
    m_cardPage.clear();
    m_failures = 0;
    m_retryAt = 0;
}

void SendScheduler::LogRefusal(const std::string& recipient, const std::string& reply) {
    const LocalTime now = m_clock.Now();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::string line = FormatDate(now.date) + " " + time + "\t" + recipient + "\t" + reply;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::string bytes = m_dir.ReadBytes(kDeliveryLog).value_or("");
    bytes += codepage::FromUtf8(line);
    bytes += "\r\n";
    m_dir.WriteBytes(kDeliveryLog, bytes);
}

void SendScheduler::OnConnected() {
    Post([](SmtpSession& session) { return session.OnConnected(); });
}

void SendScheduler::OnEncrypted() {
    Post([](SmtpSession& session) { return session.OnEncrypted(); });
}

void SendScheduler::OnBytes(std::string_view bytes) {
    Post([data = std::string(bytes)](SmtpSession& session) { return session.OnBytes(data); });
}

void SendScheduler::OnClosed() {
    Post([](SmtpSession& session) { return session.OnClosed(); });
}

void SendScheduler::OnError(const std::string& message) {
    Post([message](SmtpSession& session) { return session.OnError(message); });
}

}  // namespace velmora
