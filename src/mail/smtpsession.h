#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "mail/mime.h"
#include "platform/clock.h"
#include "platform/connection.h"
#include "platform/random.h"

namespace velmora {

// How the session secures the connection (settings form3/security).
enum class SmtpSecurity {
    Auto,      // TLS from the start on port 465, else STARTTLS when offered; clear only to loopback
    Tls,       // TLS from the start
    StartTls,  // STARTTLS, required
    None,      // the plain dialogue, chosen knowingly
};

std::optional<SmtpSecurity> ParseSmtpSecurity(std::string_view text);
const char* SmtpSecurityName(SmtpSecurity security);

// The server setting: a host, or host ":" port, with spaces around it ignored; an IPv6 address
// is written in brackets ("[::1]:25"). Without ":" the port is 25; a port that is not a number
// in 0..65535 gives 0.
struct SmtpServerAddress {
    std::string host;
    uint16_t port = 25;
};
SmtpServerAddress ParseSmtpServer(std::string_view setting);

// "localhost", 127.0.0.0/8 and ::1: the only places a password may go in clear under Auto.
bool IsLoopbackHost(std::string_view host);

// The status line texts of a session.
namespace smtpstatus {
inline constexpr const char* kConnecting = "试图与服务器连接";
inline constexpr const char* kLoggingIn = "登陆服务器";
inline constexpr const char* kSecuring = "建立加密连接";
inline constexpr const char* kUserName = "正在校验用户名";
inline constexpr const char* kPassword = "校验用户密码";
inline constexpr const char* kSender = "发送人邮件地址";
inline constexpr const char* kRecipient = "接收人邮件地址";
inline constexpr const char* kSending = "邮件发送之中...";
inline constexpr const char* kContent = "获取邮件内容";
inline constexpr const char* kSent = "邮件成功发送!!!";
inline constexpr const char* kIdle = "待命之中...";

inline constexpr const char* kNoEncryption =
    "服务器不提供加密连接，为保护密码没有登录（可在邮件设置中更改安全方式）";
inline constexpr const char* kTlsRefused = "服务器拒绝建立加密连接，没有登录";
inline constexpr const char* kTlsFailed =
    "无法建立安全连接（服务器证书未通过验证或加密协商失败）。服务器用自己签发的证书时，请在邮件帐号"
    "设置中选择它的CA证书文件";
inline constexpr const char* kWrongPassword =
    "登录失败：用户名或密码错误。有的邮箱要求使用授权码登录，请在邮箱网站开启SMTP服务并把授权码填作"
    "密码";
inline constexpr const char* kEncryptionNeeded =
    "登录被拒绝：服务器要求加密连接或不支持这种登录方式，请把安全方式设为自动、TLS或STARTTLS";
inline constexpr const char* kNotAuthorised =
    "服务器拒绝了请求（没有权限），请检查发件人地址和邮箱设置";
inline constexpr const char* kSenderRefused =
    "服务器拒绝了发件人地址，请检查邮件帐号设置中的用户名和邮件域";
inline constexpr const char* kSenderNotAscii =
    "发件人地址含有中文等非英文字符，这台服务器只接受由英文字母、数字和符号组成的地址，请在邮件帐号"
    "设置中改用这样的用户名";
inline constexpr const char* kRecipientAddressRefused = "服务器拒绝了收件人地址";
inline constexpr const char* kTooLarge = "邮件太大，服务器不接收";
inline constexpr const char* kBadAddress = "邮件地址中有无效字符";
inline constexpr const char* kConnectFailed = "无法连接到服务器";
inline constexpr const char* kConnectTimeout = "连接服务器超时";
inline constexpr const char* kReplyTimeout = "服务器没有应答（超时）";
inline constexpr const char* kDropped = "服务器断开了连接";
inline constexpr const char* kBabble = "服务器的应答无法识别";
inline constexpr const char* kRefusedTemporarily = "服务器暂时无法接收，稍后重试";
inline constexpr const char* kServerRefused = "服务器拒绝了请求";
inline constexpr const char* kRecipientRefused = "邮件被拒收";
}  // namespace smtpstatus

// Everything one session needs; read from the account and the card at the session's start.
struct SmtpSessionConfig {
    std::string userName;  // as typed; commands use it trimmed
    std::string mailDomain;
    std::string password;   // as typed, sent whole
    std::string recipient;  // as cut from the recipients field, untrimmed
    std::string subject;    // cardSubject
    std::string page;       // cardPage
    std::string picture;    // the card's animated picture (GIF), or empty
    std::string text;       // the card as plain text (CardText)
    LocalTime date;         // for the message's Date: header
    std::string messageId;  // the unique left part of its Message-ID (UniqueMessageToken)
    std::string host;
    uint16_t port = 25;
    // This machine's fully qualified name, for EHLO; empty when it has none.
    std::string hostName;
    SmtpSecurity security = SmtpSecurity::Auto;
    TlsOptions tls;
    int connectTimeoutMs = settings::kConnectTimeout.defaultValue * 1000;
    int replyTimeoutMs = settings::kReplyTimeout.defaultValue * 1000;
};

// What the driver is to do, in order.
struct SmtpAction {
    enum class Kind {
        Connect,    // connect to the configured host and port with `tlsMode`
        Send,       // send `text` (bytes in the code page)
        StartTls,   // upgrade the connection; OnEncrypted follows
        Close,      // close the connection
        Status,     // the status line becomes `text`
        ArmTimer,   // (re)start the time limit: OnTimeout after `milliseconds`
        StopTimer,  // no time limit runs
        End,        // the session is over: see Outcome()
    };
    Kind kind = Kind::End;
    std::string text = {};
    int milliseconds = 0;
    TlsMode tlsMode = TlsMode::None;

    friend bool operator==(const SmtpAction&, const SmtpAction&) = default;
};
using SmtpActions = std::vector<SmtpAction>;

enum class SmtpOutcome {
    Running,
    Delivered,  // the server took the message
    NotTaken,   // failed before the recipient was given: try the same recipient later
    Deferred,   // temporary failure after the recipient was given: try it again later
    Refused,    // refused for good (5xx) after the recipient was given: drop it
};

// One SMTP session delivering one message to one recipient, with AUTH LOGIN. No I/O: events go
// in, actions come out. States are named after what they wait for; the numbers are those of
// smtpState.
class SmtpSession {
  public:
    enum class State {
        Greeting = 0,      // 220 greeting
        Hello = 1,         // 250 to EHLO (or HELO)
        MailFrom = 2,      // 250 to MAIL FROM
        RcptTo = 3,        // 250 to RCPT TO
        Data = 4,          // 354 to DATA
        Message = 5,       // 250 to the message
        Quit = 6,          // 221 to QUIT
        AuthUser = 7,      // 334 asking for the user name
        AuthPassword = 8,  // 334 asking for the password
        AuthResult = 9,    // 235 login accepted
        Connect = 10,      // the connection
        StartTls = 11,     // 220 to STARTTLS
        Handshake = 12,    // the TLS handshake
        Ended = 13,
    };

    // What the session does with a reply it waits for, as data: the codes that let it go on,
    // what it does then, the state it waits in next and the status line meanwhile. Any other
    // code ends the session, except where HandleReply says (HELO is tried once after a refused
    // EHLO; the reply to QUIT changes nothing).
    enum class Step {
        Ehlo,        // send EHLO
        AfterHello,  // STARTTLS when the link is to be encrypted first, else AUTH LOGIN
        Handshake,   // start TLS
        UserName,    // send the user name in Base64
        Password,    // send the password in Base64
        MailFrom,    // send MAIL FROM
        RcptTo,      // send RCPT TO
        Data,        // send DATA
        Message,     // send the message and its final "."
        Quit,        // send QUIT: the message was taken
        Finish,      // close: the session is over
    };
    struct ReplyRule {
        State state;
        std::array<int, 2> codes;  // a second code of 0: only the first
        Step step;
        State next;          // AfterHello: AuthUser, or StartTls when that goes first
        const char* status;  // nullptr: the status line stays
    };
    static std::span<const ReplyRule> ReplyRules();

    SmtpSession(SmtpSessionConfig config, RandomSource& random);

    // The first actions: connect, status, the connect time limit.
    SmtpActions Start();

    // `localAddress`: this end's IP address, for EHLO when the machine has no qualified name.
    SmtpActions OnConnected(const std::string& localAddress = {});
    SmtpActions OnEncrypted();
    SmtpActions OnBytes(std::string_view bytes);
    SmtpActions OnClosed();
    SmtpActions OnError(const std::string& message);
    SmtpActions OnTimeout();

    State state() const { return m_state; }
    int smtpState() const { return static_cast<int>(m_state); }
    SmtpOutcome Outcome() const { return m_outcome; }
    bool RecipientTaken() const { return m_recipientTaken; }
    // The session failed in a way the same account would meet again (the login or the sender
    // address was refused): it is not to be tried again until the account changes.
    bool NeedsAccountChange() const { return m_needsAccountChange; }
    const std::string& status() const { return m_status; }
    // The code of the last reply (its first three characters): the main window's caption.
    const std::string& lastCode() const { return m_lastCode; }
    // The last complete reply, one line per reply line joined by " ", for the log and status.
    const std::string& lastReply() const { return m_lastReply; }
    TlsMode ConnectMode() const;
    const SmtpSessionConfig& config() const { return m_config; }
    bool Encrypted() const { return m_encrypted; }

  private:
    struct Reply {
        int code = 0;
        std::vector<std::string> lines;  // each line's text after the code and its separator
        std::string text;                // the lines joined by " ", control characters replaced
    };

    void HandleReply(const Reply& reply, SmtpActions& out);
    void TakeStep(const ReplyRule& rule, const Reply& reply, SmtpActions& out);
    void Refused(const Reply& reply, SmtpActions& out);
    void AfterHello(SmtpActions& out);
    // `utf8`: the command goes in UTF-8 (SMTPUTF8), else in the code page.
    void SendCommand(std::string_view command, State next, const char* status, SmtpActions& out,
                     bool utf8 = false);
    void SetStatus(std::string status, SmtpActions& out);
    // Whether the connection can still carry QUIT when a session fails.
    enum class Link { Open, Broken };
    // `outcome` Running: the state and the reply decide it.
    void Fail(const char* status, std::string detail, SmtpActions& out, Link link = Link::Broken,
              SmtpOutcome outcome = SmtpOutcome::Running);
    // After the login: the message is made, its size checked against the server's limit, and
    // MAIL FROM given with the parameters the server offers.
    void SendMailFrom(const ReplyRule& rule, SmtpActions& out);
    // What the server's EHLO reply offers.
    void ReadExtensions(const Reply& reply);
    std::string WithoutPassword(std::string text) const;
    void Finish(SmtpOutcome outcome, SmtpActions& out);
    SmtpOutcome FailureOutcome(int code) const;
    // Takes one complete reply off the front of the buffer; nothing when incomplete. Sets
    // m_babble when the bytes are not an SMTP reply.
    std::optional<Reply> TakeReply();

    SmtpSessionConfig m_config;
    RandomSource& m_random;
    State m_state = State::Connect;
    SmtpOutcome m_outcome = SmtpOutcome::Running;
    bool m_started = false;
    bool m_encrypted = false;
    bool m_usedHelo = false;
    // What the server's EHLO reply offers.
    struct Offers {
        bool startTls = false;
        bool eightBitMime = false;
        bool size = false;
        uint64_t sizeLimit = 0;  // 0: none announced
        bool smtpUtf8 = false;
    };
    Offers m_offers;
    bool m_smtpUtf8 = false;  // this mail goes with SMTPUTF8
    bool m_needsAccountChange = false;
    MimeMessage m_message;
    bool m_recipientTaken = false;
    bool m_babble = false;
    std::string m_hello;
    std::string m_buffer;
    std::vector<std::string> m_replyLines;
    std::string m_status;
    std::string m_lastCode;
    std::string m_lastReply;
    std::vector<std::string> m_secrets;  // the password's forms, lower case
};

}  // namespace velmora
