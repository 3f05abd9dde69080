// velmora-cli account, queue and send against real SMTP servers on 127.0.0.1: aiosmtpd with
// AUTH LOGIN, STARTTLS and TLS from the start, and a fault server of our own.
#include <gtest/gtest.h>
#include <time.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "core/codepage.h"
#include "core/listfiles.h"
#include "core/liststore.h"
#include "core/mailaccount.h"
#include "design/carddesign.h"
#include "mail/base64.h"
#include "mail/cardrecord.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"
#include "mail/smtpsession.h"
#include "platform/files.h"
#include "support/clirun.h"
#include "support/process.h"
#include "support/qtapp.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Gb;
using test::TempDir;

// Long, with characters that need care on a command line and in Base64.
const std::string kPassword =
    "Pa$$w0rd with spaces, quotes \" ' and more: " + std::string(150, 'x') + "!end";

using test::CliPath;
using test::CliRun;

using test::E2eScript;

class SendCliTest : public testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApp();
        m_data.Write("dat/pic.dat", Gb("白色|#ffffff\r\n粉色|#ffe0e0\r\n"));
        m_data.Write("dat/mus.dat", Gb("无音乐|\r\n"));
        // A line beginning with "." tests the dot-stuffing on the wire.
        m_data.Write("exm/simple.exm",
                     ScrambleTemplateBytes(Gb("<html><body bgcolor=\"kqvrbbb\">\r\n"
                                              ".kqvrxxx, 你好\r\nkqvrttt\r\n— kqvryyy\r\n"
                                              "<embed src=\"kqvrggg\"></body></html>")));
    }

    QProcessEnvironment Environment(bool withPassword) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path().string()));
        environment.insert("TZ", "UTC");
        environment.remove("VELMORA_HOME");
        // No desktop secret service: the store falls back at once.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("VELMORA_PASSWORD");
        if (withPassword) environment.insert("VELMORA_PASSWORD", QString::fromStdString(kPassword));
        return environment;
    }

    QStringList Arguments(const std::vector<std::string>& args) const {
        return QStringList{"--appdir", QString::fromStdString(m_data.path().string())}
               << test::ToArguments(args);
    }

    CliRun Cli(const std::vector<std::string>& args, bool withPassword = true) const {
        CliRun run = test::RunCli(Arguments(args), Environment(withPassword));
        m_outputs += run.out + run.err;
        return run;
    }

    // The data folder on a small file system of its own (300 KiB); false where that cannot be
    // had.
    bool OnSmallDisk() { return m_disk.Mount(m_data.path(), m_work.path() / "seed", 300); }
    void LeaveFree(uint64_t left) const { m_disk.LeaveFree(left); }

    void SetAccount(int port, const std::string& security = "auto") {
        const CliRun run = Cli({"account", "set", "--user", "zhang", "--domain", "example.com",
                                "--server", "127.0.0.1:" + std::to_string(port), "--nickname",
                                "小张", "--security", security});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    std::string Queue(const std::vector<std::string>& recipients, const std::string& date,
                      const std::string& nick = "小李") {
        std::vector<std::string> args = {"queue",
                                         "--date",
                                         date,
                                         "--recipient-nick",
                                         nick,
                                         "--greeting",
                                         "新年快乐\r\n万事如意",
                                         "--flash",
                                         "http://cards.example/a.swf",
                                         "--paper",
                                         "1"};
        for (const auto& to : recipients) args.insert(args.end(), {"--to", to});
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }

    std::vector<std::string> Mailbox(const char* name) {
        const CliRun run = Cli({name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ParseListText(run.out);
    }

    // The arguments of the real test server, taking kPassword, and `more`.
    std::vector<std::string> SmtpServer(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {E2eScript("smtp_server.py"), m_serverOut.path().string(),
                                         "--password", kPassword};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // What each connection sent, in order of connection.
    std::vector<std::string> Sessions() const {
        std::vector<std::string> sessions;
        for (int i = 0;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "session-%02d.bin", i);
            if (!fs::exists(m_serverOut.path() / name)) break;
            sessions.push_back(m_serverOut.Read(name));
        }
        return sessions;
    }

    // The client's side of one session, byte for byte: the message is rebuilt from the line with
    // the time the Message-ID names (the program runs with TZ=UTC) and the random numbers the
    // program draws.
    std::string Expected(const std::string& line, const std::string& recipient,
                         const std::string& received, RandomSource& random, bool startTls) const {
        // EHLO names this machine, whatever it is called; never the sender's address.
        const std::string ehlo = received.substr(0, received.find("\r\n") + 2);
        if (ehlo.find('@') != std::string::npos) return "<EHLO names the sender>";
        std::string expected = ehlo;
        if (startTls) expected += "STARTTLS\r\n" + ehlo;
        expected += "AUTH LOGIN\r\n" + Base64EncodeBytes("zhang") + "\r\n" +
                    Base64EncodeBytes(kPassword) + "\r\n";
        const size_t id = received.find("Message-ID: <");
        if (id == std::string::npos) return expected + "<no Message-ID received>";
        const time_t epoch = std::atoll(received.c_str() + id + 13);
        // The left part is unique to the message; the rest of the message is as built.
        const std::string uniqueId = received.substr(id + 13, received.find('@', id) - id - 13);
        tm utc{};
        gmtime_r(&epoch, &utc);
        LocalTime when;
        when.date = {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
        when.hour = utc.tm_hour;
        when.minute = utc.tm_min;
        when.second = utc.tm_sec;
        when.epochSeconds = epoch;
        const CardRecord record = ParseCardRecord(line);
        const AppDir dir(m_data.path());
        const MimeInput input{"zhang",
                              "example.com",
                              recipient,
                              record.subject,
                              RenderCardPage(dir, CardCatalogues::Load(dir), record),
                              when,
                              uniqueId,
                              {},
                              CardText(record),
                              true,
                              false};
        const MimeMessage message = BuildMimeMessage(input, random);
        // The server offers 8BITMIME and SIZE.
        expected += "MAIL FROM:<zhang@example.com>" +
                    std::string(message.eightBit ? " BODY=8BITMIME" : "") +
                    " SIZE=" + std::to_string(message.Size()) + "\r\n";
        expected += "RCPT TO:<" + TrimSpaces(recipient) + ">\r\nDATA\r\n";
        return expected + message.Bytes() + "QUIT\r\n";
    }

    void ExpectNoPasswordAnywhere() const {
        EXPECT_EQ(m_outputs.find(kPassword), std::string::npos);
        EXPECT_EQ(m_outputs.find(Base64EncodeBytes(kPassword)), std::string::npos);
        for (const TempDir* dir : {&m_data, &m_config}) {
            for (const auto& entry : fs::recursive_directory_iterator(dir->path())) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                EXPECT_EQ(bytes.str().find(kPassword.substr(0, 20)), std::string::npos)
                    << entry.path();
            }
        }
    }

    TempDir m_data;
    TempDir m_config;
    TempDir m_serverOut;
    TempDir m_work;
    test::SmallDisk m_disk;  // after m_data: unmounted before the folder goes
    mutable std::string m_outputs;
};

// One session per recipient, the whole dialogue as the server received it, and the mailboxes.
TEST_F(SendCliTest, DeliversEachRecipientInItsOwnSession) {
    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string due = Queue({"li@example.org", " wang@example.org"}, "2020/01/01");
    const std::string later = Queue({"zhao@example.org"}, "2099/12/31");

    const CliRun run = Cli({"send"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    UnseededRandomSource random;
    EXPECT_EQ(sessions[0], Expected(due, "li@example.org", sessions[0], random, false));
    EXPECT_EQ(sessions[1], Expected(due, " wang@example.org", sessions[1], random, false));
    // The page's line that begins with "." went out dot-stuffed.
    EXPECT_NE(sessions[0].find(Gb("\r\n..小李, 你好\r\n")), std::string::npos);

    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{later});
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{due});
    EXPECT_NE(run.out.find(std::string("li@example.org: ") + "邮件成功发送!!!"), std::string::npos);
    EXPECT_NE(run.out.find(std::string("wang@example.org: ") + "试图与服务器连接"),
              std::string::npos);
    ExpectNoPasswordAnywhere();

    // Nothing due any more: nothing to do, and no connection.
    const CliRun again = Cli({"send"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(Sessions().size(), 2u);
}

TEST_F(SendCliTest, StartTlsBeforeTheLoginAndOnlyWithATrustedCertificate) {
    const auto [cert, key] = test::MakeSelfSignedCertificate(m_work.path());
    ASSERT_FALSE(cert.empty());
    test::ServerProcess server(test::SystemPython(),
                               SmtpServer({"--cert", cert, "--key", key, "--starttls"}));
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line = Queue({"li@example.org"}, "2020/01/01");

    // Not trusted: no login at all, the card stays.
    const CliRun refused = Cli({"send", "--retries", "1"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    ASSERT_EQ(Sessions().size(), 1u);
    // EHLO names this machine (its qualified name, or the address literal), never the sender.
    EXPECT_TRUE(std::regex_match(
        Sessions()[0], std::regex("EHLO (\\[127\\.0\\.0\\.1\\]|[A-Za-z0-9.-]+\\.[A-Za-z0-9-]+)"
                                  "\r\nSTARTTLS\r\n")))
        << Sessions()[0];
    EXPECT_NE(refused.out.find("无法建立安全连接"), std::string::npos) << refused.out;
    // It says what to do about it.
    EXPECT_NE(refused.out.find("CA证书文件"), std::string::npos) << refused.out;
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{line});

    // Trusted through the account's CA file: STARTTLS, EHLO again, then the login.
    ASSERT_EQ(Cli({"account", "set", "--ca-file", cert}).exitCode, 0);
    EXPECT_NE(Cli({"account", "show"}).out.find("ca file:   " + cert + "\n"), std::string::npos);
    EXPECT_EQ(Cli({"account", "set", "--ca-file", "/nonexistent/ca.pem"}).exitCode, 2);
    const CliRun sent = Cli({"send"});
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    UnseededRandomSource random;
    EXPECT_EQ(sessions[1], Expected(line, "li@example.org", sessions[1], random, true));
    EXPECT_TRUE(Mailbox("outbox").empty());
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{line});
    ExpectNoPasswordAnywhere();
}

TEST_F(SendCliTest, TlsFromTheStart) {
    const auto [cert, key] = test::MakeSelfSignedCertificate(m_work.path());
    ASSERT_FALSE(cert.empty());
    test::ServerProcess server(test::SystemPython(),
                               SmtpServer({"--cert", cert, "--key", key, "--tls-on-connect"}));
    ASSERT_TRUE(server.running());
    SetAccount(server.port(), "tls");
    const std::string line = Queue({"li@example.org"}, "2020/01/01");
    const CliRun run = Cli({"send", "--ca-file", cert});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    UnseededRandomSource random;
    EXPECT_EQ(sessions[0], Expected(line, "li@example.org", sessions[0], random, false));
}

TEST_F(SendCliTest, ARecipientRefusedForGoodIsLoggedAndTheCardStillGoes) {
    test::ServerProcess server(test::SystemPython(),
                               SmtpServer({"--refuse", "nobody@example.org"}));
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line = Queue({"nobody@example.org", "li@example.org"}, "2020/01/01");
    const CliRun run = Cli({"send"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(Sessions().size(), 2u);
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{line});
    const std::string log = m_data.Read("dat/delivery.log");
    // One line: the refusal, with the card it refused.
    EXPECT_NE(log.find("\tnobody@example.org\t550 5.1.1 <nobody@example.org>: Recipient address "
                       "rejected\t" +
                       Gb(line) + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
}

// Hand-made outbox lines that can never be sent: dates that are no day, a line cut in two by a
// line break inside its recipients. Each stays, is named, counts as left once its year has come,
// and the recipients of a damaged one go to the delivery log once. A CR inside a recipient
// keeps its line whole: that recipient is refused, the card's other recipient gets it.
TEST_F(SendCliTest, LinesThatCanNeverBeSentAreNamedAndStay) {
    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string rest = "|n|http://cards.example/a.swf|0|0|hi|me|0|";
    const std::vector<std::string> badDates = {"2026/13/01", "2026/00/10",  "2026/05/00",
                                               "2026-05-03", "2026/05/03 ", "0000/01/01"};
    std::vector<std::string> unsendable;
    for (size_t i = 0; i < badDates.size(); ++i)
        unsendable.push_back(badDates[i] + "|s|d" + std::to_string(i) + "@example.org;" + rest);
    const std::string head = "2020/01/01|short|cat@x.test;";  // the line cut at its LF
    const std::string tail = "dog@y.test;" + rest;
    const std::string future = "2999/13/01|s|later@example.org;" + rest;  // not yet counted
    unsendable.insert(unsendable.end(), {head, tail, future});
    const std::string good = "2020/01/01|s|ok@example.org;" + rest;
    const std::string withCr = "2020/01/02|s|a@x.test\rb@y.test;ok2@example.org;" + rest;
    std::string file = good + "\r\n" + withCr + "\r\n";
    for (const std::string& line : unsendable) file += line + "\r\n";
    m_data.Write("dat/list1.dat", Gb(file));

    const CliRun listed = Cli({"outbox"});
    EXPECT_EQ(listed.exitCode, 0);
    for (const std::string& line : unsendable)
        EXPECT_NE(listed.err.find(line + "\n"), std::string::npos) << line << listed.err;

    for (int run = 0; run < 2; ++run) {
        const CliRun sent = Cli({"send"});
        EXPECT_EQ(sent.exitCode, 1) << sent.err;
        EXPECT_NE(sent.err.find(" refused, 8 cards left in the outbox"), std::string::npos)
            << sent.err;
        for (const std::string& line : unsendable)
            EXPECT_NE(sent.err.find(line + "\n"), std::string::npos) << line << sent.err;
    }
    EXPECT_EQ(Sessions().size(), 2u);  // ok@ and ok2@
    std::vector<std::string> left = Mailbox("outbox");
    std::sort(left.begin(), left.end());
    std::sort(unsendable.begin(), unsendable.end());
    EXPECT_EQ(left, unsendable);
    EXPECT_EQ(Mailbox("sent").size(), 2u);
    const std::string log = codepage::ToUtf8(m_data.Read("dat/delivery.log"));
    for (const char* recipient : {"\tcat@x.test\t", "\tdog@y.test\t", "\ta@x.test b@y.test\t"}) {
        const size_t at = log.find(recipient);
        EXPECT_NE(at, std::string::npos) << recipient << log;
        EXPECT_EQ(log.find(recipient, at + 1), std::string::npos) << recipient << log;
    }
    EXPECT_EQ(log.find("later@example.org"), std::string::npos) << log;

    // Such a date is no date to queue a card for either.
    for (const char* date : {"0000/01/01", "1969/12/31", "2026/13/01", "2026-05-03"}) {
        const CliRun queued = Cli({"queue", "--to", "x@example.org", "--date", date});
        EXPECT_EQ(queued.exitCode, 2) << date;
    }
}

// A sending lock that cannot be made (a folder that cannot be written; here a folder in the
// lock file's place, which stops root too) is no other program sending: send says so and sends
// nothing.
TEST_F(SendCliTest, AFolderThatCannotBeWrittenIsSaidSo) {
    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line = Queue({"li@example.org"}, "2020/01/01");
    fs::create_directories(m_data.path() / "dat" / "sending.lock");
    const CliRun run = Cli({"send"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("1 card left in the outbox (the data folder cannot be written: cannot "
                           "open "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("another program"), std::string::npos) << run.err;
    EXPECT_TRUE(Sessions().empty());
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{line});
}

TEST_F(SendCliTest, AClosedPortLeavesTheCardInTheOutbox) {
    int port = 0;
    {
        test::ServerProcess probe(
            test::SystemPython(),
            {E2eScript("fault_smtp_server.py"), m_work.path().string(), "--lifetime", "0"});
        port = probe.port();
    }
    ASSERT_GT(port, 0);
    SetAccount(port);
    const std::string line = Queue({"li@example.org"}, "2020/01/01");
    const CliRun run = Cli({"send", "--retries", "2", "--timeout-connect", "5"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("无法连接到服务器"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trying again in 2 s"), std::string::npos) << run.out;
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{line});
    EXPECT_TRUE(Mailbox("sent").empty());
}

// Message-IDs are drawn afresh by every run: past the time they begin with, the first messages
// of two runs share nothing.
TEST_F(SendCliTest, EveryRunGivesItsMessagesIdsOfTheirOwn) {
    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    for (const char* nick : {"小李", "小王"}) {
        Queue({"li@example.org"}, "2020/01/01", nick);
        const CliRun run = Cli({"send"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    std::vector<std::string> ids;
    for (const std::string& session : Sessions()) {
        const size_t id = session.find("\r\nMessage-ID: <");
        ASSERT_NE(id, std::string::npos);
        const size_t afterTime = session.find('.', id);
        ids.push_back(session.substr(afterTime, session.find('>', id) - afterTime));
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

// A real server refusing the login: the user is told it is the password, the card waits.
TEST_F(SendCliTest, AWrongPasswordIsSaidAndTheCardStays) {
    test::ServerProcess server(
        test::SystemPython(),
        {E2eScript("smtp_server.py"), m_serverOut.path().string(), "--password", "another"});
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line = Queue({"li@example.org"}, "2020/01/01");
    const CliRun run = Cli({"send", "--retries", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("用户名或密码错误"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("535 5.7.8"), std::string::npos) << run.out;
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{line});
    EXPECT_TRUE(Mailbox("sent").empty());
    ExpectNoPasswordAnywhere();
}

// A user name and password in Chinese log in: AUTH LOGIN carries their UTF-8 bytes. The sender
// address 张三@example.com goes in UTF-8 to a server that takes SMTPUTF8; to one that does not,
// it is not sent at all, and not tried again.
TEST_F(SendCliTest, AChineseUserNameAndPasswordLogIn) {
    const std::string password = "口令 secret 密码";
    for (const std::string user : {"zhang", "张三", "张三 (SMTPUTF8)"}) {
        SCOPED_TRACE(user);
        const bool smtpUtf8 = user.ends_with("(SMTPUTF8)");
        const std::string name = user.substr(0, user.find(' '));
        for (const char* file : {"dat/list1.dat", "dat/List6.dat"})
            fs::remove(m_data.path() / file);
        fs::remove_all(m_serverOut.path());
        fs::create_directories(m_serverOut.path());
        std::vector<std::string> serverArgs = {E2eScript("smtp_server.py"),
                                               m_serverOut.path().string(),
                                               "--user",
                                               name,
                                               "--password",
                                               password};
        if (smtpUtf8) serverArgs.push_back("--smtputf8");
        test::ServerProcess server(test::SystemPython(), serverArgs);
        ASSERT_TRUE(server.running());
        const CliRun account =
            Cli({"account", "set", "--user", name, "--domain", "example.com", "--server",
                 "127.0.0.1:" + std::to_string(server.port()), "--security", "auto"});
        ASSERT_EQ(account.exitCode, 0) << account.err;
        const std::string line = Queue({"li@example.org"}, "2020/01/01");
        QProcessEnvironment environment = Environment(false);
        environment.insert("VELMORA_PASSWORD", QString::fromStdString(password));
        const CliRun run = test::RunCli(Arguments({"send", "--retries", "3"}), environment);
        const auto sessions = Sessions();
        if (name == "zhang" || smtpUtf8) {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{line});
            ASSERT_EQ(sessions.size(), 1u);
            if (smtpUtf8) {
                EXPECT_NE(sessions[0].find("MAIL FROM:<张三@example.com> BODY=8BITMIME SIZE="),
                          std::string::npos)
                    << sessions[0];
            }
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_EQ(run.out.find("用户名或密码错误"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(smtpstatus::kSenderNotAscii), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("until the mail account changes"), std::string::npos);
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_EQ(sessions[0].find("MAIL FROM"), std::string::npos);
            EXPECT_TRUE(sessions[0].ends_with("QUIT\r\n")) << sessions[0];
            EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{line});
        }
    }
}

// A recipient holding a control character (a hand-edited file) is refused for good without a
// session and written to delivery.log; the card still goes to the others.
TEST_F(SendCliTest, ARecipientWithATabIsRefusedAndTheOthersGetTheCard) {
    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line =
        "2020/01/01|s|li\t@example.org;wang@example.org;|小李|http://cards.example/a.swf|0|0|"
        "hi|zhang|0|";
    m_data.Write("dat/list1.dat", Gb(line + "\r\n"));
    const CliRun run = Cli({"send", "--retries", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_NE(sessions[0].find("RCPT TO:<wang@example.org>"), std::string::npos);
    EXPECT_TRUE(Mailbox("outbox").empty());
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{line});
    const std::string log = m_data.Read("dat/delivery.log");  // one refusal: li's
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\tli"), std::string::npos) << log;
}

// A server that refuses, drops, stalls or babbles at each step: sending ends within its limits,
// no card is lost, and a card reaches sent mail only when each recipient took it or is in
// delivery.log.
TEST_F(SendCliTest, MisbehavingServers) {
    enum class Ends { Outbox, Sent };
    struct Case {
        std::vector<std::string> rules;
        int exitCode;
        Ends ends;
        size_t sessions;
        const char* printed;  // a text the output holds
    };
    const Case cases[] = {
        {{"greeting=reply:421 4.3.2 busy"}, 1, Ends::Outbox, 1, "服务器暂时无法接收"},
        {{"0:greeting=reply:421 4.3.2 busy"}, 0, Ends::Sent, 2, "trying again in 2 s"},
        {{"greeting=stall"}, 1, Ends::Outbox, 1, "服务器没有应答（超时）"},
        {{"greeting=babble"}, 1, Ends::Outbox, 1, "服务器的应答无法识别"},
        {{"EHLO=reply:502 5.5.1 no"}, 0, Ends::Sent, 1, "邮件成功发送!!!"},
        {{"EHLO=flood"}, 1, Ends::Outbox, 1, "服务器的应答无法识别"},
        {{"AUTH=reply:504 5.5.4 Unrecognized authentication type"},
         1,
         Ends::Outbox,
         1,
         "服务器要求加密连接"},
        {{"PASS=reply:535 5.7.8 Authentication credentials invalid"}, 1, Ends::Outbox, 1, "授权码"},
        {{"MAIL=drop"}, 1, Ends::Outbox, 1, "服务器断开了连接"},
        {{"RCPT=reply:451 4.7.1 try again later"}, 1, Ends::Outbox, 1, "服务器暂时无法接收"},
        {{"RCPT=reply:550 5.1.1 unknown user"}, 1, Ends::Sent, 1, "refused for good"},
        {{"DATA=stall"}, 1, Ends::Outbox, 1, "服务器没有应答（超时）"},
        {{"MESSAGE=reply:554 5.6.0 rejected"}, 1, Ends::Sent, 1, "邮件被拒收"},
        {{"MESSAGE=drop"}, 1, Ends::Outbox, 1, "服务器断开了连接"},
        {{"QUIT=drop"}, 0, Ends::Sent, 1, "邮件成功发送!!!"},
        // The message taken and a closing notice in one write: delivered, not sent again.
        {{"MESSAGE=reply:250 2.0.0 queued as A1\r\n421 4.3.2 shutting down"},
         0,
         Ends::Sent,
         1,
         "邮件成功发送!!!"},
    };
    for (const Case& c : cases) {
        const std::string name = c.rules.front();
        SCOPED_TRACE(name);
        TempDir out;
        std::vector<std::string> args = {E2eScript("fault_smtp_server.py"), out.path().string()};
        args.insert(args.end(), c.rules.begin(), c.rules.end());
        test::ServerProcess server(test::SystemPython(), args);
        ASSERT_TRUE(server.running());
        for (const char* file : {"dat/list1.dat", "dat/List6.dat", "dat/delivery.log"})
            fs::remove(m_data.path() / file);
        fs::remove_all(m_serverOut.path());
        fs::create_directories(m_serverOut.path());
        SetAccount(server.port());
        const std::string line = Queue({"li@example.org"}, "2020/01/01");
        const bool retry = name.rfind("0:", 0) == 0;
        const CliRun run = Cli({"send", "--retries", retry ? "3" : "1", "--timeout-reply", "2",
                                "--timeout-connect", "2"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;
        const auto outbox = Mailbox("outbox");
        const auto sent = Mailbox("sent");
        EXPECT_EQ(outbox.size() + sent.size(), 1u);  // never lost, never doubled
        EXPECT_EQ(c.ends == Ends::Sent ? sent : outbox, std::vector<std::string>{line});
        size_t sessions = 0;
        for (const auto& entry : fs::directory_iterator(out.path())) sessions += entry.exists();
        EXPECT_EQ(sessions, c.sessions);
        const std::string log = m_data.Read("dat/delivery.log");
        if (!sent.empty() && run.exitCode != 0) {
            EXPECT_NE(log.find("li@example.org"), std::string::npos);
        } else {
            EXPECT_EQ(log, "");
        }
    }
    ExpectNoPasswordAnywhere();
}

// What real servers with strict checks say, told by the step it answers; a failed session says
// QUIT; a refused login or sender is not tried again; a message over the server's SIZE is
// refused without its data; a server without 8BITMIME gets the parts in base64.
TEST_F(SendCliTest, StrictServersAreAnsweredStepByStep) {
    enum class Ends { Outbox, Sent };
    const struct {
        const char* rule;
        Ends ends;
        const char* printed;
        const char* notSent;  // nothing the client sent holds this
        const char* sent;     // what the client sent holds this
    } cases[] = {
        {"MAIL=reply:504 5.5.2 <zhang>: Sender address rejected: need fully-qualified address",
         Ends::Outbox, smtpstatus::kSenderRefused, "RCPT", "QUIT\r\n"},
        // Postfix says what it thinks of the sender only at RCPT TO: the card stays.
        {"RCPT=reply:504 5.5.2 <zhang@example>: Sender address rejected: need fully-qualified "
         "address",
         Ends::Outbox, smtpstatus::kSenderRefused, "DATA", "QUIT\r\n"},
        {"RCPT=reply:504 5.5.2 <li>: Recipient address rejected: need fully-qualified address",
         Ends::Sent, smtpstatus::kRecipientAddressRefused, "DATA", "QUIT\r\n"},
        {"PASS=reply:535 5.7.8 Error: authentication failed", Ends::Outbox, "用户名或密码错误",
         "MAIL", "QUIT\r\n"},
        {"EHLO=reply:250-fault.test\r\n250-8BITMIME\r\n250-SIZE 500\r\n250 AUTH LOGIN", Ends::Sent,
         "邮件太大", "MAIL", "QUIT\r\n"},
        {"EHLO=reply:250-fault.test\r\n250 AUTH LOGIN", Ends::Sent, "邮件成功发送", "8BITMIME",
         "Content-type: text/HTML; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir out;
        test::ServerProcess server(
            test::SystemPython(), {E2eScript("fault_smtp_server.py"), out.path().string(), c.rule});
        ASSERT_TRUE(server.running());
        for (const char* file : {"dat/list1.dat", "dat/List6.dat", "dat/delivery.log"})
            fs::remove(m_data.path() / file);
        SetAccount(server.port());
        const std::string line = Queue({"li@example.org"}, "2020/01/01");
        const CliRun run = Cli({"send", "--retries", "3", "--timeout-reply", "5"});
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;
        EXPECT_EQ(c.ends == Ends::Sent ? Mailbox("sent") : Mailbox("outbox"),
                  std::vector<std::string>{line});
        // One session: nothing was tried again.
        ASSERT_TRUE(fs::exists(out.path() / "session-00.bin"));
        EXPECT_FALSE(fs::exists(out.path() / "session-01.bin")) << run.out;
        const std::string session = out.Read("session-00.bin");
        EXPECT_EQ(session.find(c.notSent), std::string::npos) << session;
        EXPECT_NE(session.find(c.sent), std::string::npos) << session;
        // A refusal for size is in the delivery log with its reason.
        if (std::string_view(c.printed) == "邮件太大") {
            EXPECT_NE(m_data.Read("dat/delivery.log").find(Gb("邮件太大")), std::string::npos);
        }
    }
}

TEST_F(SendCliTest, SigtermStopsCleanlyWithTheMailboxesSaved) {
    test::ServerProcess server(test::SystemPython(), {E2eScript("fault_smtp_server.py"),
                                                      m_serverOut.path().string(), "DATA=stall"});
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string line = Queue({"li@example.org"}, "2020/01/01");
    const std::string later = Queue({"zhao@example.org"}, "2099/12/31");

    QProcess process;
    process.setProcessEnvironment(Environment(true));
    process.start(QString::fromStdString(CliPath()), Arguments({"send"}));
    std::string out;
    ASSERT_TRUE(test::SpinUntil([&] {
        out += process.readAllStandardOutput().toStdString();
        return out.find("邮件发送之中...") != std::string::npos;
    }));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // The card in progress counts as left; the one not yet due does not.
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_NE(err.find("0 delivered, 0 refused, 1 card left in the outbox (stopped)"),
              std::string::npos)
        << err;
    EXPECT_EQ(Mailbox("outbox"), (std::vector<std::string>{line, later}));
    EXPECT_TRUE(Mailbox("sent").empty());
}

// SIGTERM after the message's end is sent waits for the server's reply and records it: the
// recipient is not sent the card again by the next run. A server that never replies holds the
// stop no longer than the reply time limit, and the recipient stays.
TEST_F(SendCliTest, SigtermWhileTheMessageIsAnsweredRecordsTheOutcome) {
    // Sends the due card and stops it with SIGTERM once the message's end is sent and its reply
    // awaited ("获取邮件内容"); gives stderr.
    auto sendAndTerminate = [&](const std::string& rule, const TempDir& serverOut) {
        test::ServerProcess server(test::SystemPython(), {E2eScript("fault_smtp_server.py"),
                                                          serverOut.path().string(), rule});
        EXPECT_TRUE(server.running());
        SetAccount(server.port());
        QProcess process;
        process.setProcessEnvironment(Environment(true));
        process.start(QString::fromStdString(CliPath()),
                      Arguments({"send", "--timeout-reply", "3"}));
        std::string out;
        EXPECT_TRUE(test::SpinUntil([&] {
            out += process.readAllStandardOutput().toStdString();
            return out.find("获取邮件内容") != std::string::npos;
        }));
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitCode(), 1);
        return process.readAllStandardError().toStdString();
    };

    const std::string taken = Queue({"li@example.org"}, "2020/01/01");
    TempDir lateOut;
    std::string err = sendAndTerminate("MESSAGE=late:1.5", lateOut);
    EXPECT_NE(err.find("1 delivered, 0 refused, 0 cards left in the outbox (stopped)"),
              std::string::npos)
        << err;
    EXPECT_TRUE(Mailbox("outbox").empty());
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{taken});
    const CliRun again = Cli({"send"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("no card is due"), std::string::npos) << again.err;

    // No reply at all: the stop waits no longer than the reply time limit and keeps the card.
    const std::string kept = Queue({"zhao@example.org"}, "2020/01/02");
    TempDir stallOut;
    err = sendAndTerminate("MESSAGE=stall", stallOut);
    EXPECT_NE(err.find("0 delivered, 0 refused, 1 card left in the outbox (stopped)"),
              std::string::npos)
        << err;
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{kept});
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{taken});
}

// A card queued while a send runs is neither lost when the send writes the mailboxes nor left
// waiting: the send takes it too once it is due.
TEST_F(SendCliTest, ACardQueuedDuringASendIsKept) {
    test::ServerProcess server(
        test::SystemPython(),
        {E2eScript("fault_smtp_server.py"), m_serverOut.path().string(), "0:MESSAGE=stall"});
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    const std::string first = Queue({"li@example.org"}, "2020/01/01");

    QProcess process;
    process.setProcessEnvironment(Environment(true));
    process.start(QString::fromStdString(CliPath()),
                  Arguments({"send", "--timeout-reply", "2", "--retries", "2"}));
    std::string out;
    ASSERT_TRUE(test::SpinUntil([&] {
        out += process.readAllStandardOutput().toStdString();
        return out.find("获取邮件内容") != std::string::npos;
    }));
    const std::string queued = Queue({"zhao@example.org"}, "2020/01/02");
    const std::string later = Queue({"wang@example.org"}, "2099/12/31");
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{later});
    EXPECT_EQ(Mailbox("sent"), (std::vector<std::string>{first, queued}));
}

// A damaged record costs that record alone: the cards moved to sent mail after it stay there,
// and velmora-cli says so, with the damaged journal kept, and exits 1 (once).
TEST_F(SendCliTest, ADamagedJournalRecordCostsThatRecordAlone) {
    std::vector<std::string> cards;
    for (const char* to : {"a1@x.test", "a2@x.test", "a3@x.test", "a4@x.test"})
        cards.push_back(Queue({to}, "2020/01/01"));
    {
        const AppDir dir(m_data.path());
        DataLock lock(dir);
        ListStore store(dir, lock);
        store.Load();
        for (const std::string& card : cards)
            ASSERT_TRUE(store
                            .Apply({ListChange::Remove(ListId::Outbox, card),
                                    ListChange::Add(ListId::Sent, card)})
                            .write);
    }
    std::string journal = m_data.Read("dat/journal.dat");
    size_t third = journal.find("\n\n") + 2;
    for (int i = 0; i < 2; ++i) third = journal.find("\nJ", third) + 1;
    journal[third + 20] ^= 0x01;
    m_data.Write("dat/journal.dat", journal);

    const CliRun run = Cli({"outbox"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("journal.dat.damaged-"), std::string::npos) << run.err;
    EXPECT_EQ(ParseListText(run.out), std::vector<std::string>{cards[2]});
    EXPECT_EQ(Mailbox("sent"), (std::vector<std::string>{cards[0], cards[1], cards[3]}));
}

// The data folder on a small file system of its own, filled up: a delivery whose outcome
// cannot be recorded is never made, so no run mails a recipient a second time, and once there
// is room every recipient gets the card, once.
TEST_F(SendCliTest, AFullDiskNeverMailsARecipientTwice) {
    if (!OnSmallDisk()) GTEST_SKIP() << "cannot mount a small tmpfs here";

    test::ServerProcess server(test::SystemPython(), SmtpServer());
    ASSERT_TRUE(server.running());
    SetAccount(server.port());
    std::vector<std::string> recipients;
    for (int card = 0; card < 5; ++card) {
        const std::string a = "q" + std::to_string(2 * card) + "@x.test";
        const std::string b = "q" + std::to_string(2 * card + 1) + "@x.test";
        Queue({a, b}, "2020/01/01");
        recipients.insert(recipients.end(), {a, b});
    }
    auto timesMailed = [&](const std::string& recipient) {
        int count = 0;
        for (const std::string& session : Sessions())
            count += session.find("RCPT TO:<" + recipient + ">") != std::string::npos &&
                     session.find("\r\n.\r\n") != std::string::npos;
        return count;
    };

    // Full: nothing goes, run after run, and each run says why.
    LeaveFree(0);
    for (int run = 0; run < 3; ++run) {
        const CliRun sent = Cli({"send", "--retries", "1"});
        EXPECT_EQ(sent.exitCode, 1);
        EXPECT_NE(sent.err.find("outcome could not be recorded"), std::string::npos) << sent.err;
    }
    EXPECT_TRUE(Sessions().empty());

    // Room that comes and goes: some runs send a little, some nothing, none twice.
    const unsigned seed_ = static_cast<unsigned>(std::random_device()());
    std::mt19937 random(seed_);
    SCOPED_TRACE("seed " + std::to_string(seed_));
    for (int round = 0; round < 8; ++round) {
        LeaveFree(std::uniform_int_distribution<uint64_t>(0, 160 * 1024)(random));
        (void)Cli({"send", "--retries", "1"});
        for (const std::string& recipient : recipients) ASSERT_LE(timesMailed(recipient), 1);
    }
    fs::remove(m_data.path() / "filler");
    const CliRun last = Cli({"send", "--retries", "1"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    for (const std::string& recipient : recipients)
        EXPECT_EQ(timesMailed(recipient), 1) << recipient;
    EXPECT_TRUE(Mailbox("outbox").empty());
    EXPECT_EQ(Mailbox("sent").size(), 5u);
}

// queue says what became of the card: queued, though the list files could not be brought up
// to date (exit 0, a warning), or not queued at all (exit 1). A script that tries again never
// queues a card twice.
TEST_F(SendCliTest, QueueSaysWhetherTheCardWasQueued) {
    if (!OnSmallDisk()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const std::string first = Queue({"a@x.test"}, "2099/01/01");
    // Full: the journal's last block still takes a record; the list files find no room.
    LeaveFree(0);
    CliRun run = Cli({"queue", "--to", "b@x.test", "--date", "2099/01/02"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: the card is queued, but the lists could not be folded"),
              std::string::npos)
        << run.err;
    const std::string second = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(Mailbox("outbox"), (std::vector<std::string>{first, second}));

    fs::remove(m_data.path() / "filler");
    fs::remove(m_data.path() / "dat/journal.dat");
    fs::create_directories(m_data.path() / "dat/journal.dat");
    run = Cli({"queue", "--to", "c@x.test", "--date", "2099/01/03"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the card was not queued"), std::string::npos) << run.err;
}

TEST_F(SendCliTest, AccountSetAndShow) {
    struct Case {
        std::vector<std::string> args;
        const char* server;
    };
    const Case cases[] = {
        {{"--domain", "sohu.com"}, "sohu.com"},  // the list's second entry: the domain itself
        {{"--domain", "qq.com"}, "smtp.qq.com"},
        {{"--domain", "example.org"}, "smtp.example.org"},
        {{"--domain", "example.org", "--server", "mail.example.org:587"}, "mail.example.org:587"},
        {{"--nickname", "老王"}, "mail.example.org:587"},  // the server stays as it was
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"account", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun set = Cli(args);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        const CliRun show = Cli({"account", "show"});
        EXPECT_NE(show.out.find(std::string("server:    ") + c.server + "\n"), std::string::npos)
            << show.out;
    }
    EXPECT_NE(Cli({"account", "show"}).out.find("nickname:  老王\n"), std::string::npos);

    EXPECT_EQ(Cli({"account", "set", "--security", "ssl"}).exitCode, 2);
    EXPECT_EQ(Cli({"account", "set"}).exitCode, 2);
    EXPECT_EQ(Cli({"account", "frobnicate"}).exitCode, 2);

    // No secret store here: the password is refused, and said how to give it instead.
    const CliRun password = Cli({"account", "set", "--password"});
    EXPECT_EQ(password.exitCode, 1);
    EXPECT_NE(password.err.find("VELMORA_PASSWORD"), std::string::npos) << password.err;
    const CliRun show = Cli({"account", "show"});
    EXPECT_NE(show.out.find("password:  taken from VELMORA_PASSWORD"), std::string::npos);
    ExpectNoPasswordAnywhere();

    // An old clear-text password is taken out of the settings file.
    const fs::path conf = m_config.path() / "Velmora" / "Velmora.conf";
    {
        std::ofstream append(conf, std::ios::app);
        append << "\n[form3]\ntxtpwa=" << kPassword.substr(0, 30) << "\n";
    }
    Cli({"account", "show"}, false);
    std::ifstream in(conf);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("txtpwa"), std::string::npos) << text.str();
}

TEST_F(SendCliTest, SendNeedsAnAccountAndAPassword) {
    Queue({"li@example.org"}, "2020/01/01");
    const CliRun noAccount = Cli({"send"});
    EXPECT_EQ(noAccount.exitCode, 2);
    EXPECT_NE(noAccount.err.find("account set"), std::string::npos);
    SetAccount(25);
    const CliRun noPassword = Cli({"send"}, false);
    EXPECT_EQ(noPassword.exitCode, 2);
    EXPECT_NE(noPassword.err.find("VELMORA_PASSWORD"), std::string::npos);
    EXPECT_EQ(Cli({"send", "--retries", "0"}).exitCode, 2);
    EXPECT_EQ(Cli({"send", "--ca-file", "/nonexistent/ca.pem"}).exitCode, 2);
}

TEST_F(SendCliTest, QueueBuildsTheLineTheDesignDialogWould) {
    ASSERT_EQ(Cli({"account", "set", "--nickname", "小张"}).exitCode, 0);
    const CliRun none = Cli({"queue"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("您没有填写收信人地址！"), std::string::npos) << none.err;
    const CliRun bad = Cli({"queue", "--to", "nobody"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("您填写的邮件地址有误，请重新填写！"), std::string::npos) << bad.err;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--to", "a@b", "--paper", "2"},
                                               {"--to", "a@b", "--date", "2026/13/01"},
                                               // days that do not exist
                                               {"--to", "a@b", "--date", "2026/02/30"},
                                               {"--to", "a@b", "--date", "2026/11/31"},
                                               {"--to", "a@b", "--subject", "x|y"},
                                               {"--to", "a@b\r\nRCPT TO:<c@d>"}}) {
        std::vector<std::string> all = {"queue"};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_EQ(Cli(all).exitCode, 2) << args.back();
    }
    EXPECT_TRUE(Mailbox("outbox").empty());

    const CliRun queued = Cli({"queue", "--to", "li@example.org", "--to", "wang@example.org"});
    ASSERT_EQ(queued.exitCode, 0) << queued.err;
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char year[16], month[16], day[16];
    std::snprintf(year, sizeof year, "%04d", utc.tm_year + 1900);
    std::snprintf(month, sizeof month, "%02d", utc.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", utc.tm_mday);
    CardDraft draft;
    draft.year = year;
    draft.month = month;
    draft.day = day;
    draft.subject = "你的朋友给你发来了贺卡";
    draft.recipients = {"li@example.org", "wang@example.org"};
    draft.greeting = DefaultGreeting();
    draft.senderNick = "小张";
    const std::string expected = BuildCardRecord(draft);
    EXPECT_EQ(queued.out, expected + "\n");
    EXPECT_EQ(Mailbox("outbox"), std::vector<std::string>{expected});
    EXPECT_EQ(m_data.Read("dat/list1.dat"), Gb(expected) + "\r\n\r\n");
}

TEST_F(SendCliTest, MailboxesAreListedInOrder) {
    m_data.Write("dat/list1.dat", Gb("2026/02/01|b|x@y;|\r\n2026/01/01|a|x@y;|\r\n"));
    m_data.Write("dat/List6.dat", Gb("2025/01/01|已发送|x@y;|\r\n"));
    m_data.Write("dat/listSave.dat", Gb("2024/05/05|草稿|x@y;|\r\n\r\n"));
    EXPECT_EQ(Mailbox("outbox"),
              (std::vector<std::string>{"2026/01/01|a|x@y;|", "2026/02/01|b|x@y;|"}));
    EXPECT_EQ(Mailbox("sent"), std::vector<std::string>{"2025/01/01|已发送|x@y;|"});
    EXPECT_EQ(Mailbox("drafts"), std::vector<std::string>{"2024/05/05|草稿|x@y;|"});
    EXPECT_EQ(Cli({"outbox", "extra"}).exitCode, 2);
}

}  // namespace
}  // namespace velmora
