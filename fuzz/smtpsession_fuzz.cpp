// The SMTP session fed what a server sends. The first line is the account: "security host port
// password" (auto|tls|starttls|none); the rest is a script of pieces separated by 0x1E: bytes from
// the server, or an event (0x1F and a letter: E handshake done, C closed, T timed out, X error).
// The driver acts as the connection does and checks every action the session asks for.
#include <string>

#include "core/codepage.h"
#include "fuzzcheck.h"
#include "mail/base64.h"
#include "mail/smtpsession.h"
#include "platform/random.h"
#include "support/doubles.h"

using namespace velmora;

namespace {

// Every text the status line can start with.
constexpr const char* kStatuses[] = {
    smtpstatus::kConnecting,    smtpstatus::kLoggingIn,
    smtpstatus::kSecuring,      smtpstatus::kUserName,
    smtpstatus::kPassword,      smtpstatus::kSender,
    smtpstatus::kRecipient,     smtpstatus::kSending,
    smtpstatus::kContent,       smtpstatus::kSent,
    smtpstatus::kIdle,          smtpstatus::kNoEncryption,
    smtpstatus::kTlsRefused,    smtpstatus::kTlsFailed,
    smtpstatus::kWrongPassword, smtpstatus::kEncryptionNeeded,
    smtpstatus::kNotAuthorised, smtpstatus::kBadAddress,
    smtpstatus::kConnectFailed, smtpstatus::kConnectTimeout,
    smtpstatus::kReplyTimeout,  smtpstatus::kDropped,
    smtpstatus::kBabble,        smtpstatus::kRefusedTemporarily,
    smtpstatus::kServerRefused, smtpstatus::kRecipientRefused,
};

// What of a status line came from outside: the text after the program's own words.
std::string_view Detail(std::string_view status) {
    size_t longest = 0;
    for (std::string_view known : kStatuses) {
        if (status.starts_with(known)) longest = std::max(longest, known.size());
    }
    return status.substr(longest);
}

SmtpSessionConfig ConfigFrom(std::string_view line) {
    const std::vector<std::string_view> words = fuzz::SplitAt(line, ' ');
    SmtpSessionConfig config;
    config.userName = "zhang";
    config.mailDomain = "example.com";
    config.recipient = "li@example.org";
    config.subject = "贺卡";
    config.page = "<html>\r\n.dot\r\n</html>";
    config.date.date = {2026, 3, 5};
    config.security = ParseSmtpSecurity(words[0]).value_or(SmtpSecurity::Auto);
    config.host = words.size() > 1 ? std::string(words[1]) : "127.0.0.1";
    config.port = words.size() > 2 ? ParseSmtpServer("h:" + std::string(words[2])).port : 25;
    config.password = words.size() > 3 ? std::string(words[3]) : "pa55word!";
    config.connectTimeoutMs = 30000;
    config.replyTimeoutMs = 60000;
    return config;
}

struct Driver {
    SmtpSessionConfig config;
    ScriptedRandomSource random{{0.1, 0.5, 0.9}};
    SmtpSession session;
    bool connectAsked = false;
    bool connected = false;
    bool encrypted = false;
    bool awaitingHandshake = false;
    bool ended = false;
    TlsMode mode = TlsMode::None;
    // Complete replies received (and handshakes done) less commands sent: never below zero.
    long credits = 0;
    std::string unread;                // server bytes not yet a whole line
    std::vector<std::string> secrets;  // the password as a status line would show it

    explicit Driver(SmtpSessionConfig c) : config(std::move(c)), session(config, random) {
        if (config.password.empty() || config.password.find('*') != std::string::npos) return;
        std::string shown = codepage::ToUtf8(codepage::FromUtf8(config.password));
        for (char& ch : shown) {
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
        }
        secrets.push_back(shown);
        std::string encoded = Base64EncodeBytes(config.password);
        while (encoded.back() == '=') encoded.pop_back();
        secrets.push_back(encoded);
    }

    bool MayLogInInClear() const {
        return config.security == SmtpSecurity::None ||
               (config.security == SmtpSecurity::Auto && IsLoopbackHost(config.host));
    }

    // One command, or the message in its writes.
    void Sent(const std::vector<std::string>& writes) {
        --credits;
        FUZZ_CHECK(credits >= 0);  // never a command before the reply to the previous one
        if (writes.size() > 1) {
            FUZZ_CHECK(writes.back() == ".\r\n");
            return;
        }
        const std::string& command = writes.front();
        FUZZ_CHECK(command.ends_with("\r\n"));
        FUZZ_CHECK(command.find_first_of("\r\n") == command.size() - 2);
        const bool login = fuzz::LowerAscii(command).starts_with("auth") ||
                           command == Base64EncodeBytes(config.password) + "\r\n";
        if (login && !encrypted) FUZZ_CHECK(MayLogInInClear());
    }

    void Apply(const SmtpActions& actions) {
        if (ended) FUZZ_CHECK(actions.empty());
        std::vector<std::string> writes;
        const auto endWrites = [&] {
            if (!writes.empty()) Sent(writes);
            writes.clear();
        };
        for (const SmtpAction& action : actions) {
            if (action.kind != SmtpAction::Kind::Send) endWrites();
            switch (action.kind) {
                case SmtpAction::Kind::Connect:
                    FUZZ_CHECK(!connectAsked);
                    connectAsked = true;
                    mode = action.tlsMode;
                    break;
                case SmtpAction::Kind::Send:
                    FUZZ_CHECK(connected && !awaitingHandshake && !ended);
                    writes.push_back(action.text);
                    break;
                case SmtpAction::Kind::StartTls:
                    FUZZ_CHECK(connected && !encrypted && !awaitingHandshake);
                    --credits;  // it takes the reply to STARTTLS
                    FUZZ_CHECK(credits >= 0);
                    awaitingHandshake = true;
                    break;
                case SmtpAction::Kind::Close:
                    connected = false;
                    break;
                case SmtpAction::Kind::ArmTimer:
                    FUZZ_CHECK(action.milliseconds > 0);
                    break;
                case SmtpAction::Kind::End:
                    FUZZ_CHECK(!ended);
                    ended = true;
                    break;
                case SmtpAction::Kind::Status:
                case SmtpAction::Kind::StopTimer:
                    break;
            }
        }
        endWrites();
        Check();
    }

    void Check() const {
        FUZZ_CHECK(ended == (session.state() == SmtpSession::State::Ended));
        const SmtpOutcome outcome = session.Outcome();
        if (ended) {
            FUZZ_CHECK(outcome != SmtpOutcome::Running);
        } else if (session.state() != SmtpSession::State::Quit) {
            // Only the QUIT said after a failed step waits with its outcome already known.
            FUZZ_CHECK(outcome == SmtpOutcome::Running || outcome == SmtpOutcome::Delivered);
        }
        // A recipient is dropped or kept for later only once the server took it, or when the
        // message is too large for the server, which MAIL FROM may say already.
        if (outcome == SmtpOutcome::Deferred || outcome == SmtpOutcome::Delivered)
            FUZZ_CHECK(session.RecipientTaken());
        if (outcome == SmtpOutcome::Refused) {
            FUZZ_CHECK(session.RecipientTaken() ||
                       session.status().starts_with(smtpstatus::kTooLarge));
        }
        // The password is nowhere a person or the log can see it.
        const bool numericCode =
            session.lastCode().size() == 3 &&
            session.lastCode().find_first_not_of("0123456789") == std::string::npos;
        for (const std::string& secret : secrets) {
            FUZZ_CHECK(!fuzz::ContainsNoCase(session.lastReply(), secret));
            FUZZ_CHECK(!fuzz::ContainsNoCase(Detail(session.status()), secret));
            if (!numericCode) FUZZ_CHECK(!fuzz::ContainsNoCase(session.lastCode(), secret));
        }
    }

    void Connect() {
        connected = true;
        encrypted = mode == TlsMode::Immediate;
        Apply(session.OnConnected());
    }

    void Bytes(std::string_view bytes) {
        if (connectAsked && !connected && !ended) Connect();
        // Count the replies that are complete, as a server writes them.
        unread.append(bytes);
        for (size_t newline; (newline = unread.find('\n')) != std::string::npos;) {
            std::string_view line(unread.data(), newline);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (line.size() >= 3 && (line.size() == 3 || line[3] == ' ')) ++credits;
            unread.erase(0, newline + 1);
        }
        Apply(session.OnBytes(bytes));
    }

    void Event(char letter) {
        switch (letter) {
            case 'E': {
                const bool expected = awaitingHandshake;
                if (expected) {
                    awaitingHandshake = false;
                    encrypted = true;
                    ++credits;
                }
                const SmtpActions actions = session.OnEncrypted();
                if (!expected) FUZZ_CHECK(actions.empty());
                Apply(actions);
                return;
            }
            case 'C':
                connected = false;
                Apply(session.OnClosed());
                FUZZ_CHECK(ended);
                return;
            case 'T':
                Apply(session.OnTimeout());
                FUZZ_CHECK(ended);
                return;
            case 'X':
                connected = false;
                Apply(session.OnError("connection reset"));
                FUZZ_CHECK(ended);
                return;
            default:
                return;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    Driver driver(ConfigFrom(fuzz::TakeLine(input)));
    driver.Apply(driver.session.Start());
    FUZZ_CHECK(driver.connectAsked);

    for (const std::string_view piece : fuzz::SplitAt(input, '\x1E')) {
        if (!piece.empty() && piece.front() == '\x1F') {
            driver.Event(piece.size() > 1 ? piece[1] : 'C');
        } else if (!piece.empty()) {
            driver.Bytes(piece);
        }
    }
    // The server hangs up at the end of the script: every session ends.
    if (!driver.ended) driver.Event('C');
    FUZZ_CHECK(driver.ended);
    return 0;
}
