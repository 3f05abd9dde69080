// The SMTP session: scripted dialogues fed whole and one byte at a time.
#include "mail/smtpsession.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mail/base64.h"
#include "mail/mime.h"
#include "support/doubles.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using Kind = SmtpAction::Kind;
namespace st = smtpstatus;

// The password every Config() carries; RunsAsScripted checks that it never appears raw in anything
// the client sends or in any status it reports.
constexpr const char* kPassword = "pa55word!";
// The Base64 line, with its CRLF, that Login() expects as the answer to the first 334 prompt;
// Config's userName has a leading space, and the expected MAIL FROM address shows it trimmed to
// "zhang".
constexpr const char* kUserB64 = "emhhbmc=\r\n";
// The password as the expected answer to the second 334 prompt; the same text without its CRLF is
// also searched for in every status, so an encoded echo of the password counts as a leak too.
constexpr const char* kPasswordB64 = "cGE1NXdvcmQh\r\n";
// Stands for the whole message in an expected transcript.
constexpr const char* kMessage = "<message>";

// The events a Step can deliver; Feed maps each one to exactly one session callback, and Server is
// the only event that carries server bytes.
enum class Ev { Connected, Encrypted, Server, Closed, Error, Timeout };

// One event and what the client answers to it: the bytes it sends, with "[starttls]" and
// "[close]" where it upgrades or closes the connection.
struct Step {
    Ev event;
    // Server bytes for Ev::Server and the error text for Ev::Error; it is left empty and unused
    // for the other events.
    std::string data;
    // Everything the session's actions for this event render to through Render, compared exactly,
    // so an empty string means the event must produce nothing to send, upgrade or close.
    std::string answer;
};

// Defaults to Auto security on the loopback address and port 25, which the dialogues use to reach
// AUTH LOGIN in the clear; the user name and recipient are padded with spaces so that each
// expected command also checks trimming.
SmtpSessionConfig Config(SmtpSecurity security = SmtpSecurity::Auto, const char* host = "127.0.0.1",
                         uint16_t port = 25) {
    SmtpSessionConfig config;
    config.userName = " zhang";
    config.mailDomain = "example.com";
    config.password = kPassword;
    config.recipient = " li@example.org ";
    config.subject = "Greetings";
    // The page has a line that starts with a dot, so the message the session sends must match
    // BuildMimeMessage's bytes exactly, including whatever it does with that line.
    config.page = "<html><body>\r\n.dot line\r\n</body></html>";
    config.date.date = {2026, 3, 5};
    config.date.hour = 9;
    config.date.epochSeconds = 1772674200;
    config.host = host;
    config.port = port;
    config.hostName = "client.example";
    config.security = security;
    // Only the values reach the timer actions; EveryCommandArmsTheReplyLimit and
    // StartConnectsWithTheModeOfTheSecuritySetting override them so the milliseconds can be
    // recognised in the ArmTimer actions.
    config.connectTimeoutMs = 30000;
    config.replyTimeoutMs = 60000;
    return config;
}

// Rebuilds the message from the same config fields, using a random source with the same script the
// dialogue tests give the session, so anything BuildMimeMessage draws from it comes out the same;
// that makes the byte comparison at the 354 step possible.
std::string ExpectedMessage(const SmtpSessionConfig& config) {
    ScriptedRandomSource random({0.1, 0.5, 0.9});
    MimeInput input{config.userName,
                    config.mailDomain,
                    config.recipient,
                    config.subject,
                    config.page,
                    config.date,
                    config.messageId,
                    config.picture,
                    config.text,
                    false,
                    false};
    return BuildMimeMessage(input, random).Bytes();
}

// What one scripted run collected besides the per-step comparisons Feed makes as it goes.
struct Transcript {
    std::string transcript;  // every answer, in order
    // The text of each Status action, in the order the session emitted them, starting with the
    // ones Start returns.
    std::vector<std::string> statuses;
    // Set when, in byte-at-a-time mode, the session returned something to send before the last
    // byte of a server chunk had been fed, i.e. it answered part of a reply.
    bool sentBeforeReplyComplete = false;
    // Set by the first End action seen; the dialogue test requires every scripted run to reach it.
    bool ended = false;
};

// Flattens actions into the text a Step's answer is written in: Send contributes its bytes,
// StartTls and Close contribute markers, Status and End only update run, and every other kind,
// such as Connect and ArmTimer, is dropped so timers never appear in the expected answers.
std::string Render(const SmtpActions& actions, Transcript& run) {
    std::string answer;
    for (const SmtpAction& action : actions) {
        switch (action.kind) {
            case Kind::Send:
                answer += action.text;
                break;
            case Kind::StartTls:
                answer += "[starttls]";
                break;
            case Kind::Close:
                answer += "[close]";
                break;
            case Kind::Status:
                run.statuses.push_back(action.text);
                break;
            case Kind::End:
                run.ended = true;
                break;
            default:
                break;
        }
    }
    return answer;
}

// Feeds the steps; server data whole, or one byte at a time. Checks each answer as it goes.
Transcript Feed(SmtpSession& session, const std::vector<Step>& steps, bool byteAtATime,
                const std::string& message) {
    Transcript run;
    // Start's actions are rendered only for their side effects on run, which is where the first
    // status, kConnecting, comes from; nothing is compared for them.
    Render(session.Start(), run);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::string answer;
        switch (step.event) {
            case Ev::Connected:
                answer = Render(session.OnConnected(), run);
                break;
            case Ev::Encrypted:
                answer = Render(session.OnEncrypted(), run);
                break;
            case Ev::Closed:
                answer = Render(session.OnClosed(), run);
                break;
            case Ev::Error:
                answer = Render(session.OnError(step.data), run);
                break;
            case Ev::Timeout:
                answer = Render(session.OnTimeout(), run);
                break;
            case Ev::Server:
                if (!byteAtATime) {
                    answer = Render(session.OnBytes(step.data), run);
                    break;
                }
                // One call per byte, with the parts concatenated, so the answer must equal what
                // the whole chunk gives; e.g. the three-line EHLO reply must produce "AUTH
                // LOGIN\r\n" only on its final byte.
                for (size_t b = 0; b < step.data.size(); ++b) {
                    const std::string part = Render(session.OnBytes(step.data.substr(b, 1)), run);
                    if (b + 1 < step.data.size() && !part.empty())
                        run.sentBeforeReplyComplete = true;
                    answer += part;
                }
                break;
        }
        std::string expected = step.answer;
        // Only the first "<message>" is replaced, which is enough because each step's answer holds
        // at most one message.
        if (const size_t at = expected.find(kMessage); at != std::string::npos)
            expected.replace(at, std::string(kMessage).size(), message);
        EXPECT_EQ(answer, expected) << "step " << i;
        // The concatenated answers are kept so RunsAsScripted can search the whole client side for
        // the password after the run.
        run.transcript += answer;
    }
    return run;
}

// The opening every dialogue shares: connected, greeting, EHLO.
std::vector<Step> Opening() {
    // Connecting sends nothing yet; the greeting is answered with EHLO and config.hostName.
    return {{Ev::Connected, "", ""},
            {Ev::Server, "220 mail.example ESMTP ready\r\n", "EHLO client.example\r\n"}};
}

// The two 334 prompts are answered with the user and password lines, and the 235 is answered with
// MAIL FROM built from the trimmed user name and mailDomain.
std::vector<Step> Login() {
    return {{Ev::Server, "334 VXNlcm5hbWU6\r\n", kUserB64},
            {Ev::Server, "334 UGFzc3dvcmQ6\r\n", kPasswordB64},
            {Ev::Server, "235 2.7.0 Authentication successful\r\n",
             "MAIL FROM:<zhang@example.com>\r\n"}};
}

// The rest of a successful run: RCPT TO after MAIL FROM's 250, DATA after RCPT's 250, the whole
// message after 354, QUIT after the message's 250, and only a close after 221.
std::vector<Step> Delivery() {
    return {{Ev::Server, "250 2.1.0 Ok\r\n", "RCPT TO:<li@example.org>\r\n"},
            {Ev::Server, "250 2.1.5 Ok\r\n", "DATA\r\n"},
            {Ev::Server, "354 End data with <CR><LF>.<CR><LF>\r\n", kMessage},
            {Ev::Server, "250 2.0.0 Ok: queued as 1234\r\n", "QUIT\r\n"},
            {Ev::Server, "221 2.0.0 Bye\r\n", "[close]"}};
}

// Concatenates the parts in order, so a dialogue reads as the successive stages of the protocol.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A bare 250 answering MAIL FROM, after which the recipient is named with the surrounding spaces
// trimmed.
const Step kToRcpt{Ev::Server, "250 ok\r\n", "RCPT TO:<li@example.org>\r\n"};
// A failed session says QUIT; the reply to it closes the connection.
const Step kQuitAnswered{Ev::Server, "221 2.0.0 Bye\r\n", "[close]"};
// A bare 250 answering RCPT TO, after which DATA is sent.
const Step kToData{Ev::Server, "250 ok\r\n", "DATA\r\n"};
// An EHLO reply with AUTH LOGIN and no STARTTLS: on the loopback host Auto goes on to AUTH LOGIN
// in the clear, while for a remote host the same reply leads to QUIT with kNoEncryption
// (NoEncryptionOfferedByARemoteServer).
const Step kEhloPlain{Ev::Server, "250-mail.example\r\n250-PIPELINING\r\n250 AUTH LOGIN PLAIN\r\n",
                      "AUTH LOGIN\r\n"};

// One scripted dialogue with the state it must end in; each case runs twice, once fed whole and
// once byte by byte.
struct DialogueCase {
    const char* name;
    SmtpSessionConfig config;
    std::vector<Step> steps;
    SmtpOutcome outcome;
    // Must equal both session.status() at the end and the last Status action emitted; failure
    // statuses are a status constant, a full-width colon, and the server reply, e.g.
    // kWrongPassword + "：535 5.7.8 Error: authentication failed".
    std::string finalStatus;
    // The expected lastCode(): the first three characters of the reply that decided the outcome,
    // e.g. "HTT" for an HTTP answer and "" when no reply came; in the failure cases here the reply
    // to the closing QUIT leaves it unchanged (HeloRefusedToo ends on 501, not 221), while after a
    // delivery it is 221.
    const char* caption;
};

// Built afresh on each call; the test and the suite's instantiation both index into it, so each
// case is reached by its position, while the test names come from its name field.
std::vector<DialogueCase> Dialogues() {
    // The EHLO sent a second time once encryption is up, since the server's extensions are read
    // again after STARTTLS.
    const std::string opening = "EHLO client.example\r\n";
    // The outcomes follow where the run stopped: NotTaken before a recipient was accepted, Refused
    // for permanent refusals of the recipient or message, Deferred for 4xx replies, timeouts or
    // babble after RCPT TO, and Delivered once the message got its 250, even if the connection
    // then drops; a 421 greeting and a TLS error close without QUIT, and after QUIT any reply, a
    // timeout or a close ends the run.
    return {
        {"PlainToLoopback", Config(), Join({Opening(), {kEhloPlain}, Login(), Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"StartTlsThenEhloAgain", Config(SmtpSecurity::Auto, "smtp.example.com"),
         Join({Opening(),
               {{Ev::Server, "250-mail.example\r\n250-starttls\r\n250 AUTH LOGIN\r\n",
                 "STARTTLS\r\n"},
                {Ev::Server, "220 2.0.0 Ready to start TLS\r\n", "[starttls]"},
                {Ev::Encrypted, "", opening},
                {Ev::Server, "250-mail.example\r\n250 AUTH LOGIN\r\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"StartTlsRequiredIsUsedOnLoopbackToo", Config(SmtpSecurity::StartTls),
         Join({Opening(),
               {{Ev::Server, "250-x\r\n250 STARTTLS\r\n", "STARTTLS\r\n"},
                {Ev::Server, "220 go\r\n", "[starttls]"},
                {Ev::Encrypted, "", opening},
                {Ev::Server, "250 x\r\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"HeloWhenEhloIsRefused", Config(),
         Join({Opening(),
               {{Ev::Server, "502 5.5.1 Unrecognized command\r\n", "HELO client.example\r\n"},
                {Ev::Server, "250 mail.example\r\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"HeloRefusedToo", Config(),
         Join({Opening(),
               {{Ev::Server, "500 what\r\n", "HELO client.example\r\n"},
                {Ev::Server, "501 no\r\n", "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::NotTaken, std::string(st::kServerRefused) + "：501 no", "501"},
        {"NoEncryptionOfferedByARemoteServer", Config(SmtpSecurity::Auto, "smtp.example.com"),
         Join({Opening(), {{Ev::Server, kEhloPlain.data, "QUIT\r\n"}, kQuitAnswered}}),
         SmtpOutcome::NotTaken, st::kNoEncryption, "250"},
        {"StartTlsRequiredButNotOffered", Config(SmtpSecurity::StartTls),
         Join({Opening(), {{Ev::Server, kEhloPlain.data, "QUIT\r\n"}, kQuitAnswered}}),
         SmtpOutcome::NotTaken, st::kNoEncryption, "250"},
        {"ClearDialogueWhenChosen", Config(SmtpSecurity::None, "smtp.example.com"),
         Join({Opening(),
               {{Ev::Server, "250-x\r\n250 STARTTLS\r\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"TlsFromTheStartDoesNotUpgradeAgain", Config(SmtpSecurity::Tls, "smtp.example.com", 465),
         Join({Opening(),
               {{Ev::Server, "250-x\r\n250 STARTTLS\r\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"StartTlsRefused", Config(SmtpSecurity::Auto, "smtp.example.com"),
         Join({Opening(),
               {{Ev::Server, "250-x\r\n250 STARTTLS\r\n", "STARTTLS\r\n"},
                {Ev::Server, "454 4.7.0 TLS not available\r\n", "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::NotTaken, std::string(st::kTlsRefused) + "：454 4.7.0 TLS not available",
         "454"},
        {"CertificateRejectedNoLogin", Config(SmtpSecurity::Auto, "smtp.example.com"),
         Join({Opening(),
               {{Ev::Server, "250-x\r\n250 STARTTLS\r\n", "STARTTLS\r\n"},
                {Ev::Server, "220 go\r\n", "[starttls]"},
                {Ev::Error, "certificate check failed: self-signed", "[close]"}}}),
         SmtpOutcome::NotTaken,
         std::string(st::kTlsFailed) + "：certificate check failed: self-signed", "220"},
        {"WrongPassword", Config(),
         Join({Opening(),
               {kEhloPlain},
               {{Ev::Server, "334 VXNlcm5hbWU6\r\n", kUserB64},
                {Ev::Server, "334 UGFzc3dvcmQ6\r\n", kPasswordB64},
                {Ev::Server, "535 5.7.8 Error: authentication failed\r\n", "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::NotTaken,
         std::string(st::kWrongPassword) + "：535 5.7.8 Error: authentication failed", "535"},
        {"AuthNeedsEncryption", Config(SmtpSecurity::None, "smtp.example.com"),
         Join({Opening(),
               {kEhloPlain,
                {Ev::Server, "530 5.7.0 Must issue a STARTTLS command first\r\n", "QUIT\r\n"},
                {Ev::Timeout, "", "[close]"}}}),
         SmtpOutcome::NotTaken,
         std::string(st::kEncryptionNeeded) + "：530 5.7.0 Must issue a STARTTLS command first",
         "530"},
        {"AuthLoginNotOffered", Config(),
         Join({Opening(),
               {kEhloPlain,
                {Ev::Server, "504 5.5.4 Unrecognized\r\n", "QUIT\r\n"},
                {Ev::Closed, "", "[close]"}}}),
         SmtpOutcome::NotTaken, std::string(st::kEncryptionNeeded) + "：504 5.5.4 Unrecognized",
         "504"},
        {"SenderNotAuthorised", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {{Ev::Server, "553 5.7.1 Sender address rejected\r\n", "QUIT\r\n"}, kQuitAnswered}}),
         SmtpOutcome::NotTaken,
         std::string(st::kSenderRefused) + "：553 5.7.1 Sender address rejected", "553"},
        // Judged by the step it answers: a 504 to MAIL FROM or RCPT TO refuses the address, not
        // the login.
        {"SenderNeedsQualifiedAddress", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {{Ev::Server,
                 "504 5.5.2 <zhang>: Sender address rejected: need fully-qualified address\r\n",
                 "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::NotTaken,
         std::string(st::kSenderRefused) +
             "：504 5.5.2 <zhang>: Sender address rejected: need fully-qualified address",
         "504"},
        // Postfix checks the sender only when the recipient is given.
        {"SenderRefusedAtTheRecipient", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt,
                {Ev::Server,
                 "504 5.5.2 <zhang@example>: Sender address rejected: need fully-qualified "
                 "address\r\n",
                 "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::NotTaken,
         std::string(st::kSenderRefused) +
             "：504 5.5.2 <zhang@example>: Sender address rejected: need fully-qualified address",
         "504"},
        {"RecipientNeedsQualifiedAddress", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt,
                {Ev::Server,
                 "504 5.5.2 <li>: Recipient address rejected: need fully-qualified address\r\n",
                 "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::Refused,
         std::string(st::kRecipientAddressRefused) +
             "：504 5.5.2 <li>: Recipient address rejected: need fully-qualified address",
         "504"},
        {"TooLargeForTheServer", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {{Ev::Server, "552 5.3.4 Message size exceeds fixed limit\r\n", "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::Refused,
         std::string(st::kTooLarge) + "：552 5.3.4 Message size exceeds fixed limit", "552"},
        // A size code at the login is no verdict on the message: no recipient is dropped.
        {"ASizeCodeAtTheLoginDropsNoRecipient", Config(),
         Join({Opening(),
               {kEhloPlain},
               {{Ev::Server, "535 5.3.4 odd\r\n", "QUIT\r\n"}, kQuitAnswered}}),
         SmtpOutcome::NotTaken, std::string(st::kWrongPassword) + "：535 5.3.4 odd", "535"},
        {"GreetingRefusedTemporarily",
         Config(),
         {{Ev::Connected, "", ""}, {Ev::Server, "421 busy\r\n", "[close]"}},
         SmtpOutcome::NotTaken,
         std::string(st::kRefusedTemporarily) + "：421 busy",
         "421"},
        {"RecipientRefusedForGood", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt,
                {Ev::Server, "550 5.1.1 <li@example.org>: Recipient address rejected\r\n",
                 "QUIT\r\n"},
                kQuitAnswered}}),
         SmtpOutcome::Refused,
         std::string(st::kRecipientAddressRefused) +
             "：550 5.1.1 <li@example.org>: Recipient address rejected",
         "550"},
        {"RecipientGreylisted", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt, {Ev::Server, "450 4.2.0 Greylisted\r\n", "QUIT\r\n"}, kQuitAnswered}}),
         SmtpOutcome::Deferred, std::string(st::kRefusedTemporarily) + "：450 4.2.0 Greylisted",
         "450"},
        {"MessageRefused", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt,
                kToData,
                {Ev::Server, "354 go\r\n", kMessage},
                {Ev::Server, "554 5.6.0 Message rejected\r\n", "QUIT\r\n"},
                {Ev::Server, "500 what\r\n", "[close]"}}}),
         SmtpOutcome::Refused, std::string(st::kRecipientRefused) + "：554 5.6.0 Message rejected",
         "554"},
        {"StallAfterRecipient", Config(),
         Join({Opening(), {kEhloPlain}, Login(), {kToRcpt, kToData, {Ev::Timeout, "", "[close]"}}}),
         SmtpOutcome::Deferred, st::kReplyTimeout, "250"},
        {"DropAfterMessageAccepted", Config(),
         Join({Opening(),
               {kEhloPlain},
               Login(),
               {kToRcpt,
                kToData,
                {Ev::Server, "354 go\r\n", kMessage},
                {Ev::Server, "250 queued\r\n", "QUIT\r\n"},
                {Ev::Closed, "", "[close]"}}}),
         SmtpOutcome::Delivered, st::kSent, "250"},
        {"DropBeforeRecipient", Config(),
         Join({Opening(), {kEhloPlain}, {{Ev::Closed, "", "[close]"}}}), SmtpOutcome::NotTaken,
         st::kDropped, "250"},
        {"ConnectionRefused",
         Config(),
         {{Ev::Error, "Connection refused", "[close]"}},
         SmtpOutcome::NotTaken,
         std::string(st::kConnectFailed) + "：Connection refused",
         ""},
        {"ConnectTimeout",
         Config(),
         {{Ev::Timeout, "", "[close]"}},
         SmtpOutcome::NotTaken,
         st::kConnectTimeout,
         ""},
        {"SilentGreeting",
         Config(),
         {{Ev::Connected, "", ""}, {Ev::Timeout, "", "[close]"}},
         SmtpOutcome::NotTaken,
         st::kReplyTimeout,
         ""},
        {"BabbleAtGreeting",
         Config(),
         {{Ev::Connected, "", ""}, {Ev::Server, "HTTP/1.1 400 Bad Request\r\n", "[close]"}},
         SmtpOutcome::NotTaken,
         st::kBabble,
         "HTT"},
        {"BabbleAfterRecipient", Config(),
         Join({Opening(), {kEhloPlain}, Login(), {kToRcpt, {Ev::Server, "25O ok\r\n", "[close]"}}}),
         SmtpOutcome::Deferred, st::kBabble, "25O"},
        {"MultiLineGreeting", Config(),
         Join({{{Ev::Connected, "", ""},
                {Ev::Server, "220-first\r\n220-second\r\n220 third\r\n", opening}},
               {kEhloPlain},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
        {"BareLineFeeds", Config(),
         Join({{{Ev::Connected, "", ""},
                {Ev::Server, "220 hi\n", opening},
                {Ev::Server, "250-x\n250 AUTH LOGIN\n", "AUTH LOGIN\r\n"}},
               Login(),
               Delivery()}),
         SmtpOutcome::Delivered, st::kIdle, "221"},
    };
}

// The parameter is an index into Dialogues() and whether server chunks are fed one byte at a time.
class SmtpDialogue : public testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(SmtpDialogue, RunsAsScripted) {
    const auto [index, byteAtATime] = GetParam();
    // A copy of the case, because Dialogues() returns a temporary vector.
    const DialogueCase c = Dialogues()[index];
    SCOPED_TRACE(c.name);
    ScriptedRandomSource random({0.1, 0.5, 0.9});
    SmtpSession session(c.config, random);
    const Transcript run = Feed(session, c.steps, byteAtATime, ExpectedMessage(c.config));
    // Fed whole, this holds trivially; fed byte by byte, it proves that no command goes out before
    // the reply it answers is complete.
    EXPECT_FALSE(run.sentBeforeReplyComplete);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(session.state(), SmtpSession::State::Ended);
    EXPECT_EQ(session.Outcome(), c.outcome);
    EXPECT_EQ(session.status(), c.finalStatus);
    EXPECT_EQ(session.lastCode(), c.caption);
    ASSERT_FALSE(run.statuses.empty());
    // Start always emits kConnecting first, even for the cases that fail before any reply arrives.
    EXPECT_EQ(run.statuses.front(), st::kConnecting);
    EXPECT_EQ(run.statuses.back(), c.finalStatus);
    // The password goes out once, Base64-encoded in its own line, and nowhere else.
    const size_t at = run.transcript.find(kPasswordB64);
    // At most one occurrence is allowed, and none for the cases that stop before AUTH LOGIN's
    // second prompt.
    if (at != std::string::npos) {
        EXPECT_EQ(run.transcript.find(kPasswordB64, at + 1), std::string::npos);
    }
    EXPECT_EQ(run.transcript.find(kPassword), std::string::npos);
    for (const std::string& status : run.statuses) {
        EXPECT_EQ(status.find(kPassword), std::string::npos);
        // The encoded form without its CRLF, so a status quoting the line the client sent would be
        // caught too.
        EXPECT_EQ(status.find("cGE1NXdvcmQh"), std::string::npos);
    }
    // Nothing after the end.
    EXPECT_TRUE(session.OnBytes("250 ok\r\n").empty());
    EXPECT_TRUE(session.OnTimeout().empty());
}

// Combine yields every dialogue in both feeding modes; the name generator appends the mode, so
// each case shows up as two named tests.
INSTANTIATE_TEST_SUITE_P(All, SmtpDialogue,
                         testing::Combine(testing::Range<size_t>(0, Dialogues().size()),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<SmtpDialogue::ParamType>& info) {
                             return std::string(Dialogues()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_ByteAtATime" : "_Whole");
                         });

// On the happy path each protocol step reports its own status, from kConnecting through kSent and
// finally kIdle after the server's 221.
TEST(SmtpSession, StatusesFollowTheSteps) {
    ScriptedRandomSource random({0.1, 0.5, 0.9});
    SmtpSession session(Config(), random);
    const Transcript run = Feed(session, Join({Opening(), {kEhloPlain}, Login(), Delivery()}),
                                false, ExpectedMessage(Config()));
    const std::vector<std::string> expected = {
        st::kConnecting, st::kLoggingIn, st::kUserName, st::kPassword, st::kSender,
        st::kRecipient,  st::kSending,   st::kContent,  st::kSent,     st::kIdle};
    EXPECT_EQ(run.statuses, expected);
}

// The reply table is the diagram a run follows: one rule per state that waits for a reply, and
// the happy path read from the table gives the statuses a real run shows.
TEST(SmtpSession, TheReplyTableIsTheDiagramARunFollows) {
    using State = SmtpSession::State;
    // State to rule; emplace fails on a second rule for a state that already has one, so the
    // expectation fails for any duplicate state.
    std::map<State, const SmtpSession::ReplyRule*> rules;
    for (const auto& rule : SmtpSession::ReplyRules())
        EXPECT_TRUE(rules.emplace(rule.state, &rule).second) << static_cast<int>(rule.state);

    // Seeded with kConnecting because Start emits that status before any reply rule applies.
    std::vector<std::string> fromTable = {st::kConnecting};
    std::set<State> visited;
    // Follows each rule's next state from Greeting until Ended; the visited set fails the test on
    // a cycle, which would otherwise make the walk run forever.
    for (State state = State::Greeting; state != State::Ended;) {
        ASSERT_TRUE(visited.insert(state).second) << "loop at " << static_cast<int>(state);
        ASSERT_TRUE(rules.count(state)) << static_cast<int>(state);
        const auto& rule = *rules[state];
        // A rule may carry no status, and repeated statuses are collapsed, so the list gets one
        // entry per change, which is what the real run's statuses are compared against.
        if (rule.status && fromTable.back() != rule.status) fromTable.emplace_back(rule.status);
        state = rule.next;
    }
    // Every waiting state but STARTTLS's reply is on the path.
    EXPECT_EQ(visited.size() + 1, rules.size());
    EXPECT_FALSE(visited.count(State::StartTls));

    ScriptedRandomSource random({0.1, 0.5, 0.9});
    SmtpSession session(Config(), random);
    const Transcript run = Feed(session, Join({Opening(), {kEhloPlain}, Login(), Delivery()}),
                                false, ExpectedMessage(Config()));
    EXPECT_EQ(run.statuses, fromTable);
}

// Auto picks immediate TLS only on port 465 and upgrades on request otherwise; an explicit Tls,
// StartTls or None setting wins over the port, e.g. Tls on 587 is still Immediate and None on 465
// has no TLS at all.
TEST(SmtpSession, StartConnectsWithTheModeOfTheSecuritySetting) {
    struct Case {
        SmtpSecurity security;
        uint16_t port;
        TlsMode mode;
    };
    const Case cases[] = {
        {SmtpSecurity::Auto, 25, TlsMode::OnRequest},
        {SmtpSecurity::Auto, 465, TlsMode::Immediate},
        {SmtpSecurity::Auto, 587, TlsMode::OnRequest},
        {SmtpSecurity::Tls, 587, TlsMode::Immediate},
        {SmtpSecurity::StartTls, 465, TlsMode::OnRequest},
        {SmtpSecurity::None, 465, TlsMode::None},
    };
    for (const Case& c : cases) {
        ScriptedRandomSource random({0.3});
        SmtpSessionConfig config = Config(c.security, "smtp.example.com", c.port);
        config.connectTimeoutMs = 1234;
        SmtpSession session(config, random);
        const SmtpActions actions = session.Start();
        // The third member carries the timer's milliseconds, so the connect timer must use
        // connectTimeoutMs (1234), and the Connect action carries the chosen TlsMode.
        const SmtpActions expected = {{Kind::Status, st::kConnecting},
                                      {Kind::Connect, {}, 0, c.mode},
                                      {Kind::ArmTimer, {}, 1234}};
        EXPECT_EQ(actions, expected) << SmtpSecurityName(c.security) << " " << c.port;
    }
}

TEST(SmtpSession, EveryCommandArmsTheReplyLimit) {
    ScriptedRandomSource random({0.3});
    SmtpSessionConfig config = Config();
    config.replyTimeoutMs = 777;
    SmtpSession session(config, random);
    session.Start();
    // Once connected, the only action is a timer with replyTimeoutMs, 777 and not the connect
    // limit, since the session now waits for the greeting.
    const SmtpActions connected = session.OnConnected();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0], (SmtpAction{Kind::ArmTimer, {}, 777}));
    // After each complete reply the session sends its command and re-arms the timer as its last
    // action: EHLO, AUTH LOGIN, the user line and the password line.
    for (const char* reply : {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n", "334 y\r\n"}) {
        const SmtpActions actions = session.OnBytes(reply);
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ(actions.back(), (SmtpAction{Kind::ArmTimer, {}, 777})) << reply;
    }
    // An unfinished reply does not reset the limit: a server trickling bytes still times out.
    EXPECT_TRUE(session.OnBytes("235 ok").empty());
    const SmtpActions timeout = session.OnTimeout();
    ASSERT_FALSE(timeout.empty());
    EXPECT_EQ(timeout.back().kind, Kind::End);
    EXPECT_EQ(session.Outcome(), SmtpOutcome::NotTaken);
}

// 256 bytes are 86 Base64 groups of 4 (255 bytes make 85 full groups and the last byte takes a
// padded one), i.e. 344 characters, and they must go as one line with no wrapping, plus CRLF.
TEST(SmtpSession, ALongPasswordGoesWholeOnOneLine) {
    const std::string password(256, 'k');
    ScriptedRandomSource random({0.3});
    SmtpSessionConfig config = Config();
    config.password = password;
    SmtpSession session(config, random);
    session.Start();
    session.OnConnected();
    for (const char* reply : {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n"})
        session.OnBytes(reply);
    const SmtpActions actions = session.OnBytes("334 y\r\n");
    ASSERT_FALSE(actions.empty());
    // The password line is the first action in answer to the second prompt, ahead of the timer.
    EXPECT_EQ(actions[0].text, Base64Encode(password) + "\r\n");
    EXPECT_EQ(actions[0].text.size(), 344u + 2u);
}

// A server that takes the message and says it is closing in the same write has the message:
// it is not sent again.
TEST(SmtpSession, ClosingNoticeInTheSameWriteAsTheAcceptance) {
    for (bool bytewise : {false, true}) {
        ScriptedRandomSource random({0.3});
        SmtpSession session(Config(), random);
        session.Start();
        session.OnConnected();
        // The replies up to the message: greeting, EHLO, two prompts, login accepted, MAIL FROM
        // and RCPT TO accepted, and 354, to which the message itself is the answer.
        for (const char* reply : {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n", "334 y\r\n",
                                  "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n"})
            session.OnBytes(reply);
        // The 250 accepting the message and a 421 closing notice arrive together; the session must
        // count the 250 before reacting to the 421, fed either whole or byte by byte.
        const std::string last = "250 2.0.0 queued as A1\r\n421 4.3.2 shutting down\r\n";
        if (bytewise) {
            for (char c : last) session.OnBytes(std::string(1, c));
        } else {
            session.OnBytes(last);
        }
        EXPECT_EQ(session.state(), SmtpSession::State::Ended) << bytewise;
        EXPECT_EQ(session.Outcome(), SmtpOutcome::Delivered) << bytewise;
    }
}

// Bytes that are not the reply waited for end the session without another command.
TEST(SmtpSession, DataBeyondTheReplyIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // fed whole, in order
        const char* last;                  // the chunk with too much in it
    };
    // Each case ends with a chunk that holds a complete reply followed by more bytes the session
    // did not ask for.
    const Case cases[] = {
        {"TwoRepliesAtOnce", {}, "220 hi\r\n250 pipelined\r\n"},
        // Text injected behind STARTTLS's reply must not reach the encrypted dialogue.
        {"InjectedAfterStartTls",
         {"220 hi\r\n", "250-x\r\n250 STARTTLS\r\n"},
         "220 go\r\n250 AUTH LOGIN\r\n"},
    };
    // StartTls even on loopback, so the second case really sends STARTTLS and gets 220 to it.
    for (const Case& c : cases) {
        ScriptedRandomSource random({0.3});
        SmtpSession session(Config(SmtpSecurity::StartTls), random);
        session.Start();
        session.OnConnected();
        for (const std::string& reply : c.replies) session.OnBytes(reply);
        Transcript run;
        const std::string answer = Render(session.OnBytes(c.last), run);
        // Only the close marker: the session sends no QUIT and not even the answer to the valid
        // reply in front of the extra bytes.
        EXPECT_EQ(answer, "[close]") << c.name;
        EXPECT_EQ(session.status(), st::kBabble) << c.name;
        EXPECT_EQ(session.Outcome(), SmtpOutcome::NotTaken) << c.name;
    }
    // Plain bytes while the handshake runs.
    ScriptedRandomSource random({0.3});
    SmtpSession session(Config(SmtpSecurity::StartTls), random);
    session.Start();
    session.OnConnected();
    session.OnBytes("220 hi\r\n");
    session.OnBytes("250-x\r\n250 STARTTLS\r\n");
    session.OnBytes("220 go\r\n");
    ASSERT_EQ(session.state(), SmtpSession::State::Handshake);
    session.OnBytes("250 AUTH LOGIN\r\n");
    EXPECT_EQ(session.status(), st::kBabble);
}

// A reply with no end, either a single line without CRLF or continuation lines that never reach a
// final line, must end the session as babble instead of growing without limit, whether fed whole
// or byte by byte.
TEST(SmtpSession, EndlessRepliesAreCutOff) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LongLine", "220 " + std::string(10000, 'x')},
        {"ManyLines",
         [] {
             std::string s;
             // Each "220-" line is a continuation, so none of these 1000 lines completes the
             // reply.
             for (int i = 0; i < 1000; ++i) s += "220-more\r\n";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        for (bool bytewise : {false, true}) {
            ScriptedRandomSource random({0.3});
            SmtpSession session(Config(), random);
            session.Start();
            session.OnConnected();
            if (bytewise) {
                for (char ch : c.bytes) session.OnBytes(std::string(1, ch));
            } else {
                session.OnBytes(c.bytes);
            }
            EXPECT_EQ(session.state(), SmtpSession::State::Ended) << c.name;
            EXPECT_EQ(session.status(), st::kBabble) << c.name;
        }
    }
}

// EHLO names this machine as RFC 5321 asks: its qualified name, else its address literal; the
// sender's mail address never stands there.
TEST(SmtpSession, HelloNamesThisMachine) {
    const struct {
        const char* hostName;
        const char* localAddress;
        const char* ehlo;
    } cases[] = {
        {"client.example", "192.0.2.7", "EHLO client.example\r\n"},
        {"", "192.0.2.7", "EHLO [192.0.2.7]\r\n"},
        {"bare-host", "::1", "EHLO [IPv6:::1]\r\n"},
        {"", "::ffff:10.0.0.2", "EHLO [10.0.0.2]\r\n"},
        {"", "fe80::1%eth0", "EHLO [IPv6:fe80::1]\r\n"},
        {"we ird.example", "", "EHLO [127.0.0.1]\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedRandomSource random({0.3});
        SmtpSessionConfig config = Config();
        config.hostName = c.hostName;
        SmtpSession session(config, random);
        session.Start();
        // This overload of OnConnected hands the session the local address that the fallback
        // literal is built from.
        session.OnConnected(c.localAddress);
        Transcript run;
        EXPECT_EQ(Render(session.OnBytes("220 hi\r\n"), run), c.ehlo) << c.hostName;
    }
}

TEST(SmtpSession, ChineseUserNameAndPasswordGoAsUtf8) {
    ScriptedRandomSource random({0.3});
    SmtpSessionConfig config = Config();
    config.userName = " 张三 ";
    config.password = "密码1234";
    SmtpSession session(config, random);
    session.Start();
    session.OnConnected();
    Transcript run;
    std::string sent;
    // Through the password line, so only the user and password answers are in sent, and the
    // session is left waiting for the login's result.
    for (const char* reply : {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n", "334 y\r\n"})
        sent += Render(session.OnBytes(reply), run);
    EXPECT_NE(sent.find("5byg5LiJ\r\n"), std::string::npos) << sent;          // 张三, trimmed
    EXPECT_NE(sent.find("5a+G56CBMTIzNA==\r\n"), std::string::npos) << sent;  // 密码1234
    EXPECT_EQ(session.state(), SmtpSession::State::AuthResult);
}

// The one case puts a line break and a second RCPT TO inside the recipient; the session must
// refuse the address with kBadAddress after MAIL FROM's 250 and answer with QUIT, so nothing after
// the break goes out.
TEST(SmtpSession, AddressWithControlCharacters) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string recipient;
        std::vector<std::string> replies;
        const char* status;
        SmtpOutcome outcome;
    };
    // The replies run through MAIL FROM's 250, so the last thing the session answers is the point
    // where RCPT TO would otherwise be sent.
    const std::vector<std::string> toRcpt = {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n",
                                             "334 y\r\n",  "235 ok\r\n",         "250 ok\r\n"};
    const Case cases[] = {
        {"RecipientWithLineBreak", "zhang", kPassword, "li@example.org\r\nRCPT TO:<x@y>", toRcpt,
         st::kBadAddress, SmtpOutcome::NotTaken},
    };
    for (const Case& c : cases) {
        ScriptedRandomSource random({0.3});
        SmtpSessionConfig config = Config();
        config.userName = c.user;
        config.password = c.password;
        config.recipient = c.recipient;
        SmtpSession session(config, random);
        session.Start();
        session.OnConnected();
        Transcript run;
        std::string sent;
        for (const std::string& reply : c.replies) sent += Render(session.OnBytes(reply), run);
        EXPECT_EQ(session.status(), c.status) << c.name;
        EXPECT_EQ(session.Outcome(), c.outcome) << c.name;
        EXPECT_EQ(sent.find("x@y"), std::string::npos) << c.name;
        EXPECT_TRUE(sent.ends_with("QUIT\r\n")) << c.name;
    }
}

// What the client sends in answer to the replies, fed whole, in order.
std::string Drive(SmtpSession& session, const std::vector<std::string>& replies) {
    Transcript run;
    session.Start();
    session.OnConnected();
    std::string sent;
    for (const std::string& reply : replies) sent += Render(session.OnBytes(reply), run);
    return sent;
}

// MAIL FROM gives the body type and the size where the server offers them, and the text parts
// go as 8-bit text only to a server that takes it.
TEST(SmtpSession, MailFromAndTheBodyFollowWhatTheServerOffers) {
    const struct {
        const char* name;
        const char* ehlo;
        std::string page;
        std::string text;
        const char* parameters;  // after the address; SIZE's number is checked apart
        const char* encoding;    // of both parts
    } cases[] = {
        {"8BITMIME and SIZE", "250-x\r\n250-8BITMIME\r\n250-SIZE 10240000\r\n250 AUTH LOGIN\r\n",
         "<p>贺卡</p>", "贺卡\r\n", " BODY=8BITMIME SIZE=", "8bit"},
        {"SIZE without a limit", "250-x\r\n250-SIZE\r\n250 AUTH LOGIN\r\n", "<p>贺卡</p>",
         "贺卡\r\n", " SIZE=", "base64"},
        {"Nothing offered", "250-x\r\n250 AUTH LOGIN\r\n", "<p>贺卡</p>", "贺卡\r\n", "", "base64"},
        {"An ASCII card needs no 8BITMIME", "250-x\r\n250-8BITMIME\r\n250 AUTH LOGIN\r\n",
         "<p>card</p>", "card\r\n", "", "7bit"},
    };
    for (const auto& c : cases) {
        SmtpSessionConfig config = Config();
        config.page = c.page;
        config.text = c.text;
        ScriptedRandomSource random({0.3});
        SmtpSession session(config, random);
        const std::string sent =
            Drive(session, {"220 hi\r\n", c.ehlo, "334 x\r\n", "334 y\r\n", "235 ok\r\n",
                            "250 ok\r\n", "250 ok\r\n", "354 go\r\n"});
        // The address must match exactly; the parameters are whatever follows it on the same line.
        const size_t from = sent.find("MAIL FROM:<zhang@example.com>");
        ASSERT_NE(from, std::string::npos) << c.name;
        const size_t end = sent.find("\r\n", from);
        std::string parameters = sent.substr(from + 29, end - from - 29);
        const size_t size = parameters.find("SIZE=");
        // 6 is the length of "DATA\r\n"; since 354 is the last reply fed, everything after it in
        // sent is the message.
        const size_t message = sent.find("DATA\r\n") + 6;
        if (size != std::string::npos) {
            // SIZE is the message as sent, without the final "." line.
            EXPECT_EQ(parameters.substr(size + 5), std::to_string(sent.size() - message - 3))
                << c.name;
            // The number is cut off, so what is left compares against the expected text that ends
            // in "SIZE=".
            parameters.erase(size + 5);
        }
        EXPECT_EQ(parameters, c.parameters) << c.name;
        const std::string body = sent.substr(message);
        // Both text parts must carry the same transfer encoding: 8bit only with 8BITMIME and
        // non-ASCII text, 7bit for ASCII text even when 8BITMIME is offered, and base64 otherwise.
        for (const char* type : {"plain", "HTML"}) {
            const std::string part =
                std::string("Content-type: text/") + type +
                "; charset=gb2312\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n";
            EXPECT_NE(body.find(part), std::string::npos) << c.name << "\n" << body;
        }
    }
}

// A server that announces a limit the message passes is not sent the message at all: the
// recipient is refused for good with the reason, and the session says QUIT.
TEST(SmtpSession, AMessageOverTheServersLimitIsRefusedBeforeTheData) {
    SmtpSessionConfig config = Config();
    // A 5000-byte page, so the whole message is larger than the 4000 the server announces.
    config.page = std::string(5000, 'x');
    ScriptedRandomSource random({0.3});
    SmtpSession session(config, random);
    const std::string sent =
        Drive(session, {"220 hi\r\n", "250-x\r\n250-SIZE 4000\r\n250 AUTH LOGIN\r\n", "334 x\r\n",
                        "334 y\r\n", "235 ok\r\n"});
    // Right after the login's 235 the session sends QUIT instead of MAIL FROM, so the transcript
    // ends with the password line and QUIT.
    EXPECT_TRUE(sent.ends_with("cGE1NXdvcmQh\r\nQUIT\r\n")) << sent;
    EXPECT_EQ(sent.find("MAIL FROM"), std::string::npos);
    EXPECT_TRUE(session.status().starts_with(st::kTooLarge)) << session.status();
    // lastReply holds the session's own explanation, which names the server's limit, although no
    // server reply refused anything.
    EXPECT_NE(session.lastReply().find("邮件太大"), std::string::npos);
    EXPECT_NE(session.lastReply().find("4000"), std::string::npos);
    Transcript run;
    // The 221 to QUIT closes, and the outcome is Refused for good, as a server refusal of the
    // recipient would be.
    EXPECT_EQ(Render(session.OnBytes("221 bye\r\n"), run), "[close]");
    EXPECT_EQ(session.Outcome(), SmtpOutcome::Refused);
    EXPECT_TRUE(session.status().starts_with(st::kTooLarge));
}

// A sender address that is not plain ASCII goes in UTF-8 with SMTPUTF8 where the server offers
// it; elsewhere it is refused at once, and not to be tried again with that account.
TEST(SmtpSession, AChineseSenderAddressGoesOnlyWithSmtpUtf8) {
    for (bool offered : {true, false}) {
        SmtpSessionConfig config = Config();
        config.userName = "张三";
        ScriptedRandomSource random({0.3});
        SmtpSession session(config, random);
        const std::string ehlo = offered
                                     ? "250-x\r\n250-8BITMIME\r\n250-SMTPUTF8\r\n250 AUTH LOGIN\r\n"
                                     : "250-x\r\n250-8BITMIME\r\n250 AUTH LOGIN\r\n";
        std::vector<std::string> replies = {"220 hi\r\n", ehlo, "334 x\r\n", "334 y\r\n",
                                            "235 ok\r\n"};
        // Only when SMTPUTF8 is offered does the dialogue go on to MAIL FROM, RCPT TO and DATA.
        if (offered) replies.insert(replies.end(), {"250 ok\r\n", "250 ok\r\n", "354 go\r\n"});
        const std::string sent = Drive(session, replies);
        if (offered) {
            EXPECT_NE(
                sent.find("\r\nMAIL FROM:<张三@example.com> SMTPUTF8\r\nRCPT TO:<li@example.org>"
                          "\r\n"),
                std::string::npos)
                << sent;
            EXPECT_NE(sent.find("DATA\r\nFrom:张三 <张三@example.com>\r\n"), std::string::npos);
            EXPECT_FALSE(session.NeedsAccountChange());
            // A server whose strict checks take no 8-bit header refuses the account, not the
            // recipient.
            session.OnBytes("550 5.6.0 improper use of 8-bit data in message header\r\n");
            EXPECT_EQ(session.status(),
                      std::string(st::kSenderNotAscii) +
                          "：550 5.6.0 improper use of 8-bit data in message header");
            EXPECT_TRUE(session.NeedsAccountChange());
            session.OnBytes("221 bye\r\n");
            EXPECT_EQ(session.Outcome(), SmtpOutcome::NotTaken);
        } else {
            // Without SMTPUTF8 the session quits right after login, before naming the sender, and
            // reports the plain status with no server text.
            EXPECT_TRUE(sent.ends_with("\r\nQUIT\r\n")) << sent;
            EXPECT_EQ(sent.find("MAIL FROM"), std::string::npos);
            EXPECT_EQ(session.status(), st::kSenderNotAscii);
            EXPECT_TRUE(session.NeedsAccountChange());
            Transcript run;
            EXPECT_EQ(Render(session.OnBytes("221 bye\r\n"), run), "[close]");
            EXPECT_EQ(session.Outcome(), SmtpOutcome::NotTaken);
        }
    }
}

// Which failures mean the account itself is refused: a login or a sender address; a busy
// server or a refused recipient does not.
TEST(SmtpSession, ARefusedLoginOrSenderNeedsAnotherAccount) {
    // The replies up to the password line; the login's result is fed next.
    const std::vector<std::string> toMail = {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n",
                                             "334 y\r\n"};
    const struct {
        std::string last;
        // False: the last reply answers the password line; true: a 235 is added first, so the last
        // reply answers MAIL FROM.
        bool atMail;
        bool needsChange;
    } cases[] = {
        {"535 5.7.8 Error: authentication failed\r\n", false, true},
        {"454 4.7.0 Temporary authentication failure\r\n", false, false},
        {"553 5.7.1 Sender address rejected: not owned by user\r\n", true, true},
        {"451 4.3.0 try later\r\n", true, false},
        {"552 5.3.4 Message size exceeds fixed limit\r\n", true, false},
    };
    for (const auto& c : cases) {
        ScriptedRandomSource random({0.3});
        SmtpSession session(Config(), random);
        std::vector<std::string> replies = toMail;
        if (c.atMail) replies.push_back("235 ok\r\n");
        replies.push_back(c.last);
        Drive(session, replies);
        EXPECT_EQ(session.NeedsAccountChange(), c.needsChange) << c.last;
    }
}

TEST(SmtpSession, PasswordEchoedByTheServerIsHidden) {
    ScriptedRandomSource random({0.3});
    SmtpSession session(Config(), random);
    session.Start();
    session.OnConnected();
    for (const char* reply : {"220 hi\r\n", "250 AUTH LOGIN\r\n", "334 x\r\n", "334 y\r\n"})
        session.OnBytes(reply);
    // The server echoes the raw password and the encoded one without its line end; both are
    // replaced with "****" in the status and in lastReply.
    session.OnBytes(std::string("535 bad credentials ") + kPassword + " cGE1NXdvcmQh\r\n");
    EXPECT_EQ(session.status(),
              std::string(st::kWrongPassword) + "：535 bad credentials **** ****");
    EXPECT_EQ(session.lastReply(), "535 bad credentials **** ****");
}

// Matching ignores case, spans line breaks, finds parts of the Base64 form, and reaches inside
// words for short passwords; lastReply joins the lines of a multi-line reply with spaces, e.g.
// "554-5.0.0 credentials pa55\r\n554 WORD! refused" shows as "554-5.0.0 credentials **** 554 ****
// refused".
TEST(SmtpSession, PasswordIsMaskedInAnyCaseAcrossLinesAndOfAnyLength) {
    const struct {
        const char* password;
        std::string reply;  // to the greeting
        const char* text;   // the reply as the log shows it
        // The status line after the program's own words, when not "：" and the text: the
        // words and an innocent reply may spell the password together.
        const char* status = nullptr;
    } cases[] = {
        {"pa55word!", "554 no PA55WORD! for you\r\n", "554 no **** for you"},
        {"pa55word!", "554-5.0.0 credentials pa55\r\n554 WORD! refused\r\n",
         "554-5.0.0 credentials **** 554 **** refused"},
        // The Base64 AUTH sends, split over three lines.
        {"pa55word!", "554-saw cGE1\r\n554-NXdv\r\n554 CMQH, no\r\n",
         "554-saw **** 554-**** 554 ****, no"},
        {"pa55 word", "554-for pa55\r\n554 word\r\n", "554-for **** 554 ****"},
        {"abc", "554 user abc: bad password (ABC)\r\n", "554 user ****: bad password (****)"},
        {"Qz", "554 login qz refused\r\n", "554 login **** refused"},
        {"%", "554 100% wrong\r\n", "554 100**** wrong"},
        // The Base64 of a short password is short as well ("YQ==" for "a").
        {"a", "554 Bad user: YQ\r\n", "554 B****d user: ****"},
        {"a\tb", "554 a\tb\r\n", "554 ****"},
        {"密码", "554 " + test::Gb("密码 错误") + "\r\n", "554 **** 错误"},
        {"：554", "554 no\r\n", "554 no", "**** no"},
        {"求：55", "554 no\r\n", "554 no", "****4 no"},
    };
    for (const auto& c : cases) {
        SmtpSessionConfig config = Config();
        config.password = c.password;
        ScriptedRandomSource random({0.3});
        SmtpSession session(config, random);
        session.Start();
        session.OnConnected();
        session.OnBytes(c.reply);
        EXPECT_EQ(session.lastReply(), c.text) << c.password;
        // Without an override, the status is the usual full-width colon and the reply as lastReply
        // shows it.
        const std::string status = c.status ? c.status : std::string("：") + c.text;
        EXPECT_EQ(session.status(), st::kServerRefused + status) << c.password;
    }
}

// The port defaults to 25 when none is given, and any port that is not a plain number from 1 to
// 65535, or is followed by a second colon, gives 0; spaces around the setting are trimmed, an IPv6
// host comes in brackets, and an unclosed bracket gives host "[" and port 0.
TEST(SmtpServerSetting, HostAndPort) {
    struct Case {
        const char* setting;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"smtp.example.com", "smtp.example.com", 25},
        {"smtp.example.com:2525", "smtp.example.com", 2525},
        {"127.0.0.1:465", "127.0.0.1", 465},
        {"host:abc", "host", 0},
        {"host:", "host", 0},
        {"host:70000", "host", 0},
        {"host:25:26", "host", 0},
        {"", "", 25},
        {" 127.0.0.1:2790 ", "127.0.0.1", 2790},
        {"  smtp.example.com  ", "smtp.example.com", 25},
        {"[::1]:2903", "::1", 2903},
        {"[2001:db8::5]", "2001:db8::5", 25},
        {"[::1", "[", 0},
    };
    for (const Case& c : cases) {
        const SmtpServerAddress address = ParseSmtpServer(c.setting);
        EXPECT_EQ(address.host, c.host) << c.setting;
        EXPECT_EQ(address.port, c.port) << c.setting;
    }
}

TEST(SmtpServerSetting, LoopbackAndSecurityNames) {
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"127.0.0.1.example.com", "127.0.0", "128.0.0.1", "localhost.evil",
                             "127.0.0.256", "0.0.0.0", "", "smtp.example.com"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
    // Each setting's name must parse back to the same setting.
    for (SmtpSecurity security :
         {SmtpSecurity::Auto, SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None})
        EXPECT_EQ(ParseSmtpSecurity(SmtpSecurityName(security)), security);
    // Parsing also accepts the protocol's own spelling in capitals, and an unknown name such as
    // "ssl" gives an empty result.
    EXPECT_EQ(ParseSmtpSecurity("STARTTLS"), SmtpSecurity::StartTls);
    EXPECT_FALSE(ParseSmtpSecurity("ssl"));
}

}  // namespace
}  // namespace velmora
