// A card's picture in its mail: velmora-cli message and send against aiosmtpd, the mail read
// back by Python's email package as a mail client reads it; and velmora-cli picture's errors.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/codepage.h"
#include "design/animatedgif.h"
#include "mail/cardpicture.h"
#include "mail/cardtemplate.h"
#include "support/clirun.h"
#include "support/gifdecode.h"
#include "support/picturestyle.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::CliRun;
using test::Gb;
using test::TempDir;

// SetUp stores a picture under this card's PicturePath, so every card queued with it already has
// one.
constexpr const char* kFlash = "http://cards.example/spring.swf";

using test::E2eScript;

// Six frames of a square crossing a gradient.
std::string CardGif() {
    std::vector<CardFrame> frames;
    // The square moves in each of the six frames, and ExpectCardWithPicture expects ChangingFrames
    // to report 5 of them.
    for (int i = 0; i < 6; ++i) frames.push_back(test::CardLikeFrame(i * 20, i * 83, 0, 160, 120));
    return EncodeAnimatedGif(frames, 500, {});
}

class PictureCliTest : public testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApp();
        test::WritePictureStyle(m_data);
        // The encoded bytes are kept so that the picture a mail carries can be compared byte for
        // byte with the stored one.
        m_gif = CardGif();
        m_data.Write(PicturePath(kFlash), m_gif);
    }

    CliRun Cli(const std::vector<std::string>& args,
               const std::vector<std::pair<QString, QString>>& extra = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path().string()));
        // This matches the password the test SMTP server is started with, so send can log in.
        environment.insert("VELMORA_PASSWORD", "secret");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // These are applied after the defaults so a case can override them. A null QString value
        // removes the variable instead of setting it empty.
        for (const auto& [name, value] : extra) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        return test::RunCli(QStringList{"--appdir", QString::fromStdString(m_data.path().string())}
                                << test::ToArguments(args),
                            environment);
    }

    // What a mail client makes of the mail; the picture it found is in m_work/picture.gif.
    QJsonObject Read(const std::string& mail) {
        m_work.Write("mail.eml", mail);
        QProcess python;
        // The script gets the mail file and a path to write any picture it finds. Its JSON from
        // stdout is returned, or an empty object if it printed none.
        python.start(QString::fromStdString(test::SystemPython()),
                     {QString::fromStdString(E2eScript("picture_mail.py")),
                      QString::fromStdString((m_work.path() / "mail.eml").string()),
                      QString::fromStdString((m_work.path() / "picture.gif").string())});
        // EXPECT rather than ASSERT lets a failed run still return, so the caller's checks fail on
        // the empty object.
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    void ExpectCardWithPicture(const QJsonObject& mail) {
        // The parts must nest in this order: multipart/related around multipart/alternative with
        // the plain text and HTML, then the GIF. cid_in_object says the HTML's object refers to
        // that picture by its cid.
        EXPECT_EQ(mail["types"].toArray(), QJsonArray({"multipart/related", "multipart/alternative",
                                                       "text/plain", "text/html", "image/gif"}))
            << QJsonDocument(mail).toJson().toStdString();
        EXPECT_TRUE(mail["defects"].toArray().isEmpty());
        EXPECT_EQ(mail["related_type"].toString(), "multipart/alternative");
        EXPECT_TRUE(mail["cid_in_object"].toBool());
        // The picture's base64 must be split into lines of at most 76 characters, the MIME limit,
        // and into more than ten lines.
        EXPECT_EQ(mail["longest_base64_line"].toInt(), 76);
        EXPECT_GT(mail["base64_lines"].toInt(), 10);
        const std::string picture = m_work.Read("picture.gif");
        EXPECT_EQ(picture, m_gif);
        const test::DecodedGif decoded = test::DecodeGif(picture);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(test::ChangingFrames(decoded), 5u);
    }

    std::string Queue() {
        const CliRun run = Cli({"queue", "--to", "li@example.org", "--flash", kFlash,
                                "--recipient-nick", "小李", "--date", "2020/01/01"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The first stdout line is the queued record. The date 2020/01/01 is past, so send treats
        // the card as due.
        return run.out.substr(0, run.out.find('\n'));
    }

    TempDir m_data;
    TempDir m_config;
    TempDir m_work;
    TempDir m_serverOut;
    std::string m_gif;
};

TEST_F(PictureCliTest, MessageAndServerCarryTheCardsPictureWhole) {
    ASSERT_EQ(Cli({"account", "set", "--user", "zhang", "--domain", "example.com"}).exitCode, 0);
    const std::string line = Queue();

    const CliRun message = Cli({"message", line, "--to", "li@example.org"});
    ASSERT_EQ(message.exitCode, 0) << message.err;
    ExpectCardWithPicture(Read(message.out));

    test::ServerProcess server(
        test::SystemPython(),
        {E2eScript("smtp_server.py"), m_serverOut.path().string(), "--password", "secret"});
    ASSERT_TRUE(server.running());
    ASSERT_EQ(
        Cli({"account", "set", "--server", "127.0.0.1:" + std::to_string(server.port())}).exitCode,
        0);
    const CliRun send = Cli({"send"});
    EXPECT_EQ(send.exitCode, 0) << send.out << send.err;
    // The server writes what each connection sent to session-NN.bin, and the first file holds this
    // send.
    const std::string session = m_serverOut.Read("session-00.bin");
    const size_t data = session.find("DATA\r\n");
    const size_t end = session.find("\r\n.\r\n", data);
    ASSERT_NE(end, std::string::npos);
    // The message starts 6 bytes after DATA\r\n. Using end + 5 keeps the \r\n.\r\n terminator, so
    // the script reads a whole message.
    const std::string received = session.substr(data + 6, end + 5 - data - 6);
    ExpectCardWithPicture(Read(received));

    // With the setting off the mail is as it always was: no picture.
    ASSERT_EQ(Cli({"account", "show"}).exitCode, 0);
    std::filesystem::create_directories(m_config.path() / "Velmora");
    // The attachPicture=0 setting under [form4] is appended to what the file already holds.
    m_config.Write("Velmora/Velmora.conf",
                   m_config.Read("Velmora/Velmora.conf") + "\n[form4]\nattachPicture=0\n");
    const CliRun plain = Cli({"message", line, "--to", "li@example.org"});
    EXPECT_EQ(plain.out.find("image/gif"), std::string::npos);
    // Without the picture the top part is multipart/alternative, its header folded after the
    // semicolon.
    EXPECT_NE(plain.out.find("Content-Type: multipart/alternative; \r\n"), std::string::npos);
}

TEST_F(PictureCliTest, PictureSaysWhyItRecordsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<QString, QString>> environment;
        int exitCode;
        const char* says;
    };
    // Missing cards and unusable addresses exit 1, while bad options and a missing display exit 2.
    // The DISPLAY case asks for xcb and removes DISPLAY through a null value.
    const Case cases[] = {
        {{"picture", "cards/none.swf"}, {}, 1, "no picture: there is no such file"},
        {{"picture", "javascript:alert(1)"}, {}, 1, "neither a web address nor a file"},
        {{"picture", "cards/none.swf"},
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", QString()}},
         2,
         "DISPLAY is not set"},
        {{"picture", "x.swf", "--size", "10x10"}, {}, 2, "16 to 1200"},
        {{"picture", "x.swf", "--style", "无此风格"}, {}, 2, "no style"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args, c.environment);
        // c.args[1] is the card address, which names the case on failure.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // A card that has its picture keeps it.
    const CliRun kept = Cli({"picture", kFlash});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_NE(kept.err.find("has a picture already"), std::string::npos);
    EXPECT_EQ(m_data.Read(PicturePath(kFlash)), m_gif);
}

}  // namespace
}  // namespace velmora
