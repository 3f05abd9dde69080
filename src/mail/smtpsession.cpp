#include "mail/smtpsession.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/codepage.h"
#include "core/mailaccount.h"
#include "core/text.h"
#include "mail/base64.h"
#include "mail/mime.h"

namespace velmora {

namespace {
// Longer lines, or more lines in one reply, are not a server talking SMTP.
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxReplyLines = 256;
constexpr size_t kMaxDetailBytes = 300;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Server text decoded from the code page, control characters turned into spaces.
std::string Decoded(std::string_view bytes) {
    std::string text = codepage::ToUtf8(bytes);
    for (char& c : text) {
        if (IsControlCharacter(c)) c = ' ';
    }
    return text;
}

// Cut to a readable length, between two characters.
void CutToReadableLength(std::string& text) {
    if (text.size() <= kMaxDetailBytes) return;
    size_t cut = kMaxDetailBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

// Server text made safe for a status line or the log.
std::string Printable(std::string_view bytes) {
    std::string text = Decoded(bytes);
    CutToReadableLength(text);
    return text;
}

// Marks every byte of the pieces that belongs to an occurrence of a secret, in any ASCII letter
// case, where the pieces are taken as one text with the joiner between each two. True when it
// found one.
bool MarkSecrets(const std::vector<std::string>& pieces, std::string_view joiner,
                 const std::vector<std::string>& secrets, std::vector<std::vector<bool>>& marks) {
    std::string whole;
    std::vector<size_t> starts;
    for (const std::string& piece : pieces) {
        if (!starts.empty()) whole += joiner;
        starts.push_back(whole.size());
        whole += piece;
    }
    whole = FoldAsciiCase(whole);
    bool found = false;
    for (const std::string& secret : secrets) {
        for (size_t at = whole.find(secret); at != std::string::npos;
             at = whole.find(secret, at + 1)) {
            found = true;
            const size_t end = at + secret.size();
            for (size_t i = 0; i < pieces.size(); ++i) {
                const size_t from = std::max(at, starts[i]);
                const size_t to = std::min(end, starts[i] + pieces[i].size());
                for (size_t k = from; k < to; ++k) marks[i][k - starts[i]] = true;
            }
        }
    }
    return found;
}

// Each marked stretch of a piece as "****".
std::string Masked(std::string_view piece, const std::vector<bool>& marks) {
    std::string result;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (!marks[i]) {
            result += piece[i];
        } else if (i == 0 || !marks[i - 1]) {
            result += "****";
        }
    }
    return result;
}

// The pieces with the secrets masked, also where a secret runs on from one piece into the next.
std::vector<std::string> MaskedPieces(const std::vector<std::string>& pieces,
                                      const std::vector<std::string>& secrets) {
    std::vector<std::vector<bool>> marks;
    for (const std::string& piece : pieces) marks.emplace_back(piece.size(), false);
    bool found = false;
    for (std::string_view joiner : {"", " "})
        found = MarkSecrets(pieces, joiner, secrets, marks) || found;
    if (!found) return pieces;
    std::vector<std::string> masked;
    for (size_t i = 0; i < pieces.size(); ++i) masked.push_back(Masked(pieces[i], marks[i]));
    return masked;
}

// Whether a refusal at RCPT TO is about the sender: its enhanced code says so (5.1.7, 5.1.8), or
// its text, as Postfix words it ("Sender address rejected").
bool SenderRefusal(std::string_view reply) {
    const std::string text = FoldAsciiCase(reply);
    return text.find(" 5.1.7 ") != std::string::npos || text.find(" 5.1.8 ") != std::string::npos ||
           text.find("sender address") != std::string::npos;
}

// The enhanced status code ("5.7.8") at the start of a reply's text, if any.
std::string EnhancedCode(std::string_view text) {
    const size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    int dots = 0;
    for (char c : word) {
        if (c == '.') {
            ++dots;
        } else if (!IsDigit(c)) {
            return {};
        }
    }
    return dots == 2 && word.size() >= 5 ? std::string(word) : std::string();
}
}  // namespace

std::optional<SmtpSecurity> ParseSmtpSecurity(std::string_view text) {
    for (SmtpSecurity security :
         {SmtpSecurity::Auto, SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None}) {
        if (EqualsIgnoringAsciiCase(text, SmtpSecurityName(security))) return security;
    }
    return std::nullopt;
}

const char* SmtpSecurityName(SmtpSecurity security) {
    switch (security) {
        case SmtpSecurity::Auto:
            return "auto";
        case SmtpSecurity::Tls:
            return "tls";
        case SmtpSecurity::StartTls:
            return "starttls";
        case SmtpSecurity::None:
            return "none";
    }
    return "auto";
}

SmtpServerAddress ParseSmtpServer(std::string_view typed) {
    const std::string trimmed = TrimSpaces(typed);
    const std::string_view setting = trimmed;
    SmtpServerAddress address;
    std::string_view rest;  // what follows the host: nothing, or ":" and the port
    const size_t close = setting.find(']');
    if (setting.rfind('[', 0) == 0 && close != std::string_view::npos) {
        address.host = setting.substr(1, close - 1);
        rest = setting.substr(close + 1);
    } else {
        const size_t colon = setting.find(':');
        address.host = setting.substr(0, colon);
        if (colon != std::string_view::npos) rest = setting.substr(colon);
    }
    if (rest.empty()) return address;
    const std::string_view portText = rest.substr(1);
    int port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    const bool whole =
        rest.front() == ':' && error == std::errc() && end == portText.data() + portText.size();
    address.port = whole && port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
    return address;
}

bool IsLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (EqualsIgnoringAsciiCase(host, "localhost") || host == "::1") return true;
    // 127.x.y.z written as four decimal numbers.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view part = host.substr(start, end - start);
        int value = 0;
        const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            ptr != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

SmtpSession::SmtpSession(SmtpSessionConfig config, RandomSource& random)
    : m_config(std::move(config)), m_random(random) {
    // What a server could echo of the password: the password as a status line shows it, and
    // the Base64 AUTH sends (of its UTF-8 or its code page bytes), with or without its padding.
    if (m_config.password.empty()) return;
    m_secrets.push_back(FoldAsciiCase(Decoded(codepage::FromUtf8(m_config.password))));
    for (const std::string& bytes : {m_config.password, codepage::FromUtf8(m_config.password)}) {
        std::string encoded = FoldAsciiCase(Base64EncodeBytes(bytes));
        m_secrets.push_back(encoded);
        while (encoded.back() == '=') encoded.pop_back();
        m_secrets.push_back(encoded);
    }
}

TlsMode SmtpSession::ConnectMode() const {
    switch (m_config.security) {
        case SmtpSecurity::Tls:
            return TlsMode::Immediate;
        case SmtpSecurity::StartTls:
            return TlsMode::OnRequest;
        case SmtpSecurity::None:
            return TlsMode::None;
        case SmtpSecurity::Auto:
            return m_config.port == 465 ? TlsMode::Immediate : TlsMode::OnRequest;
    }
    return TlsMode::OnRequest;
}

SmtpActions SmtpSession::Start() {
    SmtpActions out;
    if (m_started) return out;
    m_started = true;
    m_state = State::Connect;
    SetStatus(smtpstatus::kConnecting, out);
    SmtpAction connect{SmtpAction::Kind::Connect, {}, 0, ConnectMode()};
    out.push_back(connect);
    out.push_back({SmtpAction::Kind::ArmTimer, {}, m_config.connectTimeoutMs});
    return out;
}

// What EHLO and HELO name this end by: the machine's fully qualified name, else the address
// literal of this end of the connection (RFC 5321 allows nothing else there).
static std::string HelloArgument(const std::string& hostName, const std::string& localAddress) {
    const bool qualified = hostName.find('.') != std::string::npos && hostName.front() != '.' &&
                           hostName.back() != '.' &&
                           std::all_of(hostName.begin(), hostName.end(), [](char c) {
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      (c >= '0' && c <= '9') || c == '-' || c == '.';
                           });
    if (qualified) return hostName;
    std::string address = localAddress;
    if (const size_t percent = address.find('%'); percent != std::string::npos)
        address.erase(percent);  // an IPv6 zone stays on this machine
    if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos)
        address.erase(0, 7);
    if (address.empty()) return "[127.0.0.1]";
    if (address.find(':') != std::string::npos) return "[IPv6:" + address + "]";
    return "[" + address + "]";
}

SmtpActions SmtpSession::OnConnected(const std::string& localAddress) {
    SmtpActions out;
    if (m_state != State::Connect) return out;
    m_hello = HelloArgument(m_config.hostName, localAddress);
    m_encrypted = ConnectMode() == TlsMode::Immediate;
    m_state = State::Greeting;
    out.push_back({SmtpAction::Kind::ArmTimer, {}, m_config.replyTimeoutMs});
    return out;
}

SmtpActions SmtpSession::OnEncrypted() {
    SmtpActions out;
    if (m_state != State::Handshake) return out;
    m_encrypted = true;
    // What the server offered in clear counts for nothing now: ask again.
    m_offers = {};
    m_usedHelo = false;
    SendCommand("EHLO " + m_hello, State::Hello, smtpstatus::kLoggingIn, out);
    return out;
}

SmtpActions SmtpSession::OnBytes(std::string_view bytes) {
    SmtpActions out;
    if (m_state == State::Ended || bytes.empty()) return out;
    if (m_state == State::Connect || m_state == State::Handshake) {
        // Nothing may arrive in clear between STARTTLS's reply and the handshake.
        Fail(smtpstatus::kBabble, {}, out);
        return out;
    }
    m_buffer.append(bytes);
    while (m_state != State::Ended) {
        std::optional<Reply> reply = TakeReply();
        if (m_babble) {
            m_lastCode = WithoutPassword(Printable(m_buffer.substr(0, 3)));
            Fail(smtpstatus::kBabble, {}, out);
            break;
        }
        if (!reply) break;
        // More than the reply waited for: the server is not waiting for our commands, and
        // nothing behind STARTTLS's reply may reach the encrypted dialogue. Only the message's
        // acceptance may come with more ("421 closing" in the same write): the message is
        // taken, and what follows is as good as the answer to QUIT.
        const bool messageTaken =
            (m_state == State::Message && reply->code == 250) || m_state == State::Quit;
        if (!m_buffer.empty() && !messageTaken) {
            Fail(smtpstatus::kBabble, {}, out);
            break;
        }
        HandleReply(*reply, out);
    }
    return out;
}

SmtpActions SmtpSession::OnClosed() {
    SmtpActions out;
    Fail(m_state == State::Connect ? smtpstatus::kConnectFailed : smtpstatus::kDropped, {}, out);
    return out;
}

SmtpActions SmtpSession::OnError(const std::string& message) {
    SmtpActions out;
    if (m_state == State::Ended) return out;
    const bool tls = m_state == State::Handshake ||
                     (m_state == State::Connect && ConnectMode() == TlsMode::Immediate);
    const char* status = tls                         ? smtpstatus::kTlsFailed
                         : m_state == State::Connect ? smtpstatus::kConnectFailed
                                                     : smtpstatus::kDropped;
    Fail(status, Printable(message), out);
    return out;
}

SmtpActions SmtpSession::OnTimeout() {
    SmtpActions out;
    if (m_state == State::Ended) return out;
    Fail(m_state == State::Connect ? smtpstatus::kConnectTimeout : smtpstatus::kReplyTimeout, {},
         out);
    return out;
}

std::optional<SmtpSession::Reply> SmtpSession::TakeReply() {
    size_t start = 0;
    while (true) {
        const size_t newline = m_buffer.find('\n', start);
        if (newline == std::string::npos) {
            if (m_buffer.size() - start > kMaxLineBytes) m_babble = true;
            m_buffer.erase(0, start);
            return std::nullopt;
        }
        std::string_view line(m_buffer.data() + start, newline - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool codeOk = line.size() >= 3 && line[0] >= '1' && line[0] <= '5' &&
                            IsDigit(line[1]) && IsDigit(line[2]);
        const char separator = line.size() > 3 ? line[3] : ' ';
        if (!codeOk || line.size() > kMaxLineBytes || (separator != ' ' && separator != '-')) {
            m_babble = true;
            m_buffer.erase(0, start);
            return std::nullopt;
        }
        m_replyLines.emplace_back(line);
        start = newline + 1;
        if (separator == '-') {
            if (m_replyLines.size() > kMaxReplyLines) {
                m_babble = true;
                m_buffer.erase(0, start);
                return std::nullopt;
            }
            continue;
        }
        Reply reply;
        reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        // The text: each line's code, then its text with the password masked, also where it
        // runs on from one line into the next.
        std::vector<std::string> texts;
        for (const std::string& raw : m_replyLines) {
            std::string_view rest = std::string_view(raw).substr(std::min<size_t>(4, raw.size()));
            reply.lines.emplace_back(rest);
            texts.push_back(Decoded(rest));
        }
        texts = MaskedPieces(texts, m_secrets);
        for (size_t i = 0; i < texts.size(); ++i) {
            std::string text = m_replyLines[i].substr(0, 4) + texts[i];
            CutToReadableLength(text);
            if (!reply.text.empty()) reply.text += ' ';
            reply.text += text;
        }
        reply.text = WithoutPassword(std::move(reply.text));
        m_replyLines.clear();
        m_buffer.erase(0, start);
        return reply;
    }
}

namespace {
using State = SmtpSession::State;
using Step = SmtpSession::Step;
constexpr SmtpSession::ReplyRule kReplyRules[] = {
    {State::Greeting, {220, 0}, Step::Ehlo, State::Hello, smtpstatus::kLoggingIn},
    {State::Hello, {250, 0}, Step::AfterHello, State::AuthUser, smtpstatus::kLoggingIn},
    {State::StartTls, {220, 0}, Step::Handshake, State::Handshake, nullptr},
    {State::AuthUser, {334, 0}, Step::UserName, State::AuthPassword, smtpstatus::kUserName},
    {State::AuthPassword, {334, 0}, Step::Password, State::AuthResult, smtpstatus::kPassword},
    {State::AuthResult, {235, 0}, Step::MailFrom, State::MailFrom, smtpstatus::kSender},
    {State::MailFrom, {250, 0}, Step::RcptTo, State::RcptTo, smtpstatus::kRecipient},
    {State::RcptTo, {250, 251}, Step::Data, State::Data, smtpstatus::kSending},
    {State::Data, {354, 0}, Step::Message, State::Message, smtpstatus::kContent},
    {State::Message, {250, 0}, Step::Quit, State::Quit, smtpstatus::kSent},
    {State::Quit, {221, 0}, Step::Finish, State::Ended, smtpstatus::kIdle},
};
}  // namespace

std::span<const SmtpSession::ReplyRule> SmtpSession::ReplyRules() { return kReplyRules; }

void SmtpSession::HandleReply(const Reply& reply, SmtpActions& out) {
    // The answer to the QUIT of a failed session changes nothing of what is said.
    if (m_state == State::Quit && m_outcome != SmtpOutcome::Delivered) {
        Finish(m_outcome, out);
        return;
    }
    m_lastCode = std::to_string(reply.code);
    // The reply goes to the status line and to the delivery log.
    m_lastReply = WithoutPassword(reply.text);
    for (const ReplyRule& rule : kReplyRules) {
        if (rule.state != m_state) continue;
        if (reply.code == rule.codes[0] || (rule.codes[1] != 0 && reply.code == rule.codes[1]))
            TakeStep(rule, reply, out);
        else
            Refused(reply, out);
        return;
    }
}

void SmtpSession::TakeStep(const ReplyRule& rule, const Reply& reply, SmtpActions& out) {
    switch (rule.step) {
        case Step::Ehlo:
            SendCommand("EHLO " + m_hello, rule.next, rule.status, out);
            return;
        case Step::AfterHello:
            if (!m_usedHelo) ReadExtensions(reply);
            AfterHello(out);
            return;
        case Step::Handshake:
            m_state = rule.next;
            out.push_back({SmtpAction::Kind::StartTls});
            out.push_back({SmtpAction::Kind::ArmTimer, {}, m_config.replyTimeoutMs});
            return;
        case Step::UserName:
            SendCommand(Base64Encode(TrimSpaces(m_config.userName)), rule.next, rule.status, out);
            return;
        case Step::Password:
            SendCommand(Base64Encode(m_config.password), rule.next, rule.status, out);
            return;
        case Step::MailFrom:
            SendMailFrom(rule, out);
            return;
        case Step::RcptTo:
            SendCommand("RCPT TO:<" + TrimSpaces(m_config.recipient) + ">", rule.next, rule.status,
                        out, m_smtpUtf8);
            if (m_state == rule.next) m_recipientTaken = true;
            return;
        case Step::Data:
            SendCommand("DATA", rule.next, rule.status, out);
            return;
        case Step::Message: {
            for (std::string& write : m_message.writes)
                out.push_back({SmtpAction::Kind::Send, std::move(write)});
            m_message = {};
            m_state = rule.next;
            SetStatus(rule.status, out);
            out.push_back({SmtpAction::Kind::ArmTimer, {}, m_config.replyTimeoutMs});
            return;
        }
        case Step::Quit:
            m_outcome = SmtpOutcome::Delivered;
            SendCommand("QUIT", rule.next, rule.status, out);
            return;
        case Step::Finish:
            SetStatus(rule.status, out);
            Finish(SmtpOutcome::Delivered, out);
            return;
    }
}

// A reply with a code the state does not go on with.
void SmtpSession::Refused(const Reply& reply, SmtpActions& out) {
    switch (m_state) {
        case State::Hello:
            // A server that knows no EHLO may know HELO.
            if (m_usedHelo) break;
            m_usedHelo = true;
            SendCommand("HELO " + m_hello, State::Hello, smtpstatus::kLoggingIn, out);
            return;
        case State::StartTls:
            return Fail(smtpstatus::kTlsRefused, reply.text, out, Link::Open);
        default:
            break;
    }
    // A server that says it is closing the connection is not asked to.
    Fail(nullptr, m_lastReply, out, reply.code == 421 ? Link::Broken : Link::Open);
}

void SmtpSession::ReadExtensions(const Reply& reply) {
    // The first line names the server; each further one an extension and its parameters.
    for (size_t i = 1; i < reply.lines.size(); ++i) {
        const std::string_view line = reply.lines[i];
        const size_t space = line.find(' ');
        const std::string_view keyword = line.substr(0, space);
        if (EqualsIgnoringAsciiCase(keyword, "STARTTLS")) m_offers.startTls = true;
        if (EqualsIgnoringAsciiCase(keyword, "8BITMIME")) m_offers.eightBitMime = true;
        if (EqualsIgnoringAsciiCase(keyword, "SMTPUTF8")) m_offers.smtpUtf8 = true;
        if (EqualsIgnoringAsciiCase(keyword, "SIZE")) {
            m_offers.size = true;
            // No number, or none that could be a size: no limit.
            const std::string_view number =
                space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            m_offers.sizeLimit = static_cast<uint64_t>(
                ParseWholeNumber(number, 0, std::numeric_limits<long>::max()).value_or(0));
        }
    }
}

void SmtpSession::SendMailFrom(const ReplyRule& rule, SmtpActions& out) {
    const std::string sender = SenderAddress(m_config.userName, m_config.mailDomain);
    const bool asciiSender = codepage::IsSingleByteText(sender);
    if (!asciiSender && !m_offers.smtpUtf8) {
        // In the code page it is no address any server reads, and it would be refused for ever.
        m_needsAccountChange = true;
        Fail(smtpstatus::kSenderNotAscii, {}, out, Link::Open);
        return;
    }
    m_smtpUtf8 =
        m_offers.smtpUtf8 && (!asciiSender || !codepage::IsSingleByteText(m_config.recipient));
    MimeInput input{m_config.userName, m_config.mailDomain,   m_config.recipient, m_config.subject,
                    m_config.page,     m_config.date,         m_config.messageId, m_config.picture,
                    m_config.text,     m_offers.eightBitMime, m_smtpUtf8};
    m_message = BuildMimeMessage(input, m_random);
    const size_t size = m_message.Size();
    if (m_offers.sizeLimit > 0 && size > m_offers.sizeLimit) {
        // Refused for good here rather than after the whole upload; the log says why.
        const std::string detail = "邮件" + std::to_string(size) + "字节，服务器最多接收" +
                                   std::to_string(m_offers.sizeLimit) + "字节";
        m_message = {};
        Fail(smtpstatus::kTooLarge, detail, out, Link::Open, SmtpOutcome::Refused);
        return;
    }
    std::string command = "MAIL FROM:<" + sender + ">";
    if (m_message.eightBit) command += " BODY=8BITMIME";
    if (m_offers.size) command += " SIZE=" + std::to_string(size);
    if (m_smtpUtf8) command += " SMTPUTF8";
    SendCommand(command, rule.next, rule.status, out, m_smtpUtf8);
}

void SmtpSession::AfterHello(SmtpActions& out) {
    if (!m_encrypted && m_config.security != SmtpSecurity::None) {
        if (m_offers.startTls) {
            SendCommand("STARTTLS", State::StartTls, smtpstatus::kSecuring, out);
            return;
        }
        // No login in clear, except to this machine when the user left the choice to us.
        if (m_config.security != SmtpSecurity::Auto || !IsLoopbackHost(m_config.host)) {
            Fail(smtpstatus::kNoEncryption, {}, out, Link::Open);
            return;
        }
    }
    SendCommand("AUTH LOGIN", State::AuthUser, smtpstatus::kLoggingIn, out);
}

void SmtpSession::SendCommand(std::string_view command, State next, const char* status,
                              SmtpActions& out, bool utf8) {
    if (HasControlCharacter(command)) {
        Fail(smtpstatus::kBadAddress, {}, out, Link::Open);
        return;
    }
    std::string bytes = utf8 ? std::string(command) : codepage::FromUtf8(command);
    bytes += "\r\n";
    out.push_back({SmtpAction::Kind::Send, std::move(bytes)});
    m_state = next;
    if (status) SetStatus(status, out);
    out.push_back({SmtpAction::Kind::ArmTimer, {}, m_config.replyTimeoutMs});
}

// A server may echo what it was sent, in another letter case too; the password goes nowhere
// but AUTH, however short it is.
std::string SmtpSession::WithoutPassword(std::string text) const {
    return MaskedPieces({std::move(text)}, m_secrets).front();
}

void SmtpSession::SetStatus(std::string status, SmtpActions& out) {
    if (status == m_status) return;
    m_status = std::move(status);
    out.push_back({SmtpAction::Kind::Status, m_status});
}

SmtpOutcome SmtpSession::FailureOutcome(int code) const {
    switch (m_state) {
        case State::RcptTo:
        case State::Data:
        case State::Message:
            return code >= 500 ? SmtpOutcome::Refused : SmtpOutcome::Deferred;
        default:
            return SmtpOutcome::NotTaken;
    }
}

// A failure: status null means the reply in m_lastCode/detail decides the text, judged by the
// step it answers.
void SmtpSession::Fail(const char* status, std::string detail, SmtpActions& out, Link link,
                       SmtpOutcome outcomeGiven) {
    if (m_state == State::Ended) return;
    if (m_state == State::Quit) {
        // The message was taken, or the session had failed already and said QUIT: what comes
        // now changes nothing.
        Finish(m_outcome, out);
        return;
    }
    const bool byReply = status == nullptr;
    const int code = byReply ? std::stoi(m_lastCode) : 0;
    SmtpOutcome outcome =
        outcomeGiven == SmtpOutcome::Running ? FailureOutcome(code) : outcomeGiven;
    if (byReply) {
        const std::string enhanced =
            EnhancedCode(detail.substr(std::min<size_t>(4, detail.size())));
        const bool temporary = code >= 400 && code < 500;
        const bool login = m_state == State::AuthUser || m_state == State::AuthPassword ||
                           m_state == State::AuthResult;
        // 552 at RCPT TO is a full mailbox; with SIZE at MAIL FROM, and after the data, it is
        // the message.
        // Only a reply about the message can say it is too large: a 5.3.4 at the login or the
        // greeting must not drop a recipient who was never offered.
        const bool aboutMessage = m_state == State::MailFrom || m_state == State::RcptTo ||
                                  m_state == State::Data || m_state == State::Message;
        const bool tooLarge =
            aboutMessage &&
            (enhanced == "5.3.4" || (code == 552 && enhanced.empty() &&
                                     (m_state == State::MailFrom || m_state == State::Message)));
        if (tooLarge) {
            status = smtpstatus::kTooLarge;
            outcome = SmtpOutcome::Refused;
        } else if (temporary) {
            status = smtpstatus::kRefusedTemporarily;
        } else if (login && (code == 535 || enhanced == "5.7.8")) {
            status = smtpstatus::kWrongPassword;
            m_needsAccountChange = true;
        } else if (login && (code == 530 || code == 504 || enhanced == "5.7.0" ||
                             enhanced == "5.7.9" || enhanced == "5.7.11")) {
            status = smtpstatus::kEncryptionNeeded;
        } else if (m_state == State::MailFrom ||
                   (m_state == State::RcptTo && SenderRefusal(detail))) {
            // The address the account gives: the same account meets the same refusal. A server
            // may say so only at RCPT TO (Postfix delays its sender checks to there); the
            // recipient is not to blame then.
            status = smtpstatus::kSenderRefused;
            outcome = SmtpOutcome::NotTaken;
            m_needsAccountChange = true;
        } else if (m_smtpUtf8 && m_state == State::Message && enhanced.rfind("5.6.", 0) == 0) {
            // The envelope took the address in UTF-8, the header not (Postfix with
            // strict_8bitmime): no recipient would get it from this account.
            status = smtpstatus::kSenderNotAscii;
            outcome = SmtpOutcome::NotTaken;
            m_needsAccountChange = true;
        } else if (m_state == State::RcptTo) {
            status = smtpstatus::kRecipientAddressRefused;
        } else if (outcome == SmtpOutcome::Refused) {
            status = smtpstatus::kRecipientRefused;
        } else if (login && enhanced.rfind("5.7.", 0) == 0) {
            status = smtpstatus::kNotAuthorised;
        } else {
            status = smtpstatus::kServerRefused;
        }
    }
    // The log says why the recipient was dropped: the server's words, or the sizes.
    if (status == smtpstatus::kTooLarge) m_lastReply = std::string(status) + "：" + detail;
    // Masked as the status line reads, so that the program's own words and the server's
    // cannot spell the password together either.
    std::string text = status;
    if (!detail.empty()) text += MaskedPieces({text, "：" + detail}, m_secrets)[1];
    SetStatus(std::move(text), out);
    if (link == Link::Open) {
        // A server that can still hear it is told the session ends, not left to time it out.
        m_outcome = outcome;
        m_buffer.clear();
        SendCommand("QUIT", State::Quit, nullptr, out);
        return;
    }
    Finish(outcome, out);
}

void SmtpSession::Finish(SmtpOutcome outcome, SmtpActions& out) {
    m_outcome = outcome;
    m_state = State::Ended;
    m_buffer.clear();
    m_replyLines.clear();
    out.push_back({SmtpAction::Kind::StopTimer});
    out.push_back({SmtpAction::Kind::Close});
    out.push_back({SmtpAction::Kind::End});
}

}  // namespace velmora
