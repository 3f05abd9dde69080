// velmora-cli's template, styles, render and message commands, run as a user runs them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>

#include "core/codepage.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"
#include "support/clirun.h"
#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::CliRun;
using test::Gb;
using test::TempDir;

class MailCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApp();
        // Catalogues are written as code-page bytes through Gb with CRLF line ends, one name|value
        // entry a line. The second picture entry's value, a|b, holds the separator itself, and the
        // render test expects it whole in the page.
        m_data.Write("dat/pic.dat", Gb("白色|#ffffff\r\n渐变|a|b\r\n"));
        // Entry 0 has an empty value. Entry 1 is the address that RenderWritesExactlyThePage
        // expects for index 1.
        m_data.Write("dat/mus.dat", Gb("无音乐|\r\n春|http://m.example.com/s.mp3\r\n"));
    }

    // Passing withAppDir false leaves out --appdir, so a case can give its own, as
    // BadInputExitsWithTwoAndSaysWhy does with a folder that does not exist.
    CliRun Cli(const std::vector<std::string>& args, bool withAppDir = true) const {
        QStringList arguments;
        if (withAppDir) arguments << "--appdir" << QString::fromStdString(m_data.path().string());
        arguments << test::ToArguments(args);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_config.path().string()));
        // Removed so that a value set in the calling shell cannot reach the program under test.
        environment.remove("VELMORA_HOME");
        return test::RunCli(arguments, environment, 30000);
    }

    // Packs a readable template into exm/ with the command itself.
    void AddStyle(const std::string& name, const std::string& readableUtf8) {
        // Gb turns the text into code-page bytes, the form pack reads when no --encoding is given.
        // The packed stdout becomes exm/<name>.exm, where styles and render find it.
        const auto source = m_work.Write(name + ".htm", Gb(readableUtf8));
        const CliRun packed = Cli({"template", "pack", source.string()});
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
        // and fails later instead.
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        m_data.Write("exm/" + name + ".exm", packed.out);
    }

    TempDir m_data;
    TempDir m_work;
    TempDir m_config;
};

TEST_F(MailCliTest, TemplatePackAndUnpackRoundTrip) {
    std::string source = Gb("  <html><body style=\"color:red\">贺卡 kqvrttt</body></html>\r\n");
    // The two leading spaces, the CRLF and every byte value from 0 to 255 make the round trip
    // prove that pack and unpack are byte-exact, with no trimming or line-end change.
    for (int byte = 0; byte < 256; ++byte) source += static_cast<char>(byte);
    const auto plain = m_work.Write("card.htm", source);
    const CliRun packed = Cli({"template", "pack", plain.string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.out, ScrambleTemplateBytes(source));

    const auto scrambled = m_work.Write("card.exm", packed.out);
    const CliRun unpacked = Cli({"template", "unpack", scrambled.string()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, source);

    // A UTF-8 source packs to the same code page bytes.
    const std::string utf8 = "<p>新年快乐</p>\r\n";
    const CliRun fromUtf8 =
        Cli({"template", "pack", m_work.Write("u.htm", utf8).string(), "--encoding", "utf-8"});
    EXPECT_EQ(fromUtf8.out, ScrambleTemplateBytes(Gb(utf8)));
    // The --encoding=utf-8 spelling covers the other option form and turns the code-page bytes
    // back into the original UTF-8.
    const CliRun toUtf8 = Cli(
        {"template", "unpack", m_work.Write("u.exm", fromUtf8.out).string(), "--encoding=utf-8"});
    EXPECT_EQ(toUtf8.out, utf8);
}

TEST_F(MailCliTest, StylesInFileNameOrder) {
    // The styles are created in the order b, 中文, A, c. The listing A, b, c, 中文 is the byte order
    // of the names, with the non-ASCII name last.
    for (const char* name : {"b", "中文", "A", "c"}) AddStyle(name, "<p>x</p>");
    const CliRun run = Cli({"styles"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "A\nb\nc\n中文\n");
}

TEST_F(MailCliTest, RenderWritesExactlyThePage) {
    AddStyle("a",
             "  <body style=\"background:kqvrbbb\">kqvrxxx|kqvrttt|kqvrggg|kqvrmmm "
             "guanggao1guanggao5</body>\r\n");
    AddStyle("b", "<p>kqvrfff</p>");
    // Counting fields from 0: 3 is the nickname (kqvrxxx becomes 小李) and 4 the card address
    // (kqvrggg). Fields 5 and 6, both 1, pick entry 1 of the picture and music lists (kqvrbbb
    // becomes a|b, kqvrmmm the mp3). Field 7 is the greeting (kqvrttt), in which kqvryyy becomes
    // field 8, 老张, and field 9 picks style a.
    const std::string line =
        "2026/03/01|你好|li@example.com;|小李|http://c.example.com/"
        "a.swf|1|1|来自kqvryyy<br>新年好|老张|0|";
    // guanggao1 and guanggao5 leave nothing behind, and the template's two leading spaces are
    // gone.
    const std::string page =
        "<body style=\"background:a|b\">小李|来自老张<br>新年好|http://c.example.com/a.swf|"
        "http://m.example.com/s.mp3 </body>\r\n";
    const CliRun utf8 = Cli({"render", line});
    EXPECT_EQ(utf8.exitCode, 0) << utf8.err;
    EXPECT_EQ(utf8.out, page);
    const CliRun gbk = Cli({"render", line, "--encoding", "gbk"});
    EXPECT_EQ(gbk.out, Gb(page));

    std::string second = line;
    // The character two from the end is field 9's 0, just before the closing |. Making it 1 picks
    // style b, whose kqvrfff becomes the card address.
    second.replace(second.size() - 2, 1, "1");
    EXPECT_EQ(Cli({"render", second}).out, "<p>http://c.example.com/a.swf</p>");
}

// The lines that depend on the moment the message is made.
std::string WithoutClockLines(std::string message) {
    for (const char* name : {"Date: ", "Message-ID: "}) {
        // Each header is cut from the CRLF before it up to, but not including, the CRLF that ends
        // it. Only the first occurrence goes, and a message without that header stays as it is.
        const size_t start = message.find(std::string("\r\n") + name);
        if (start != std::string::npos)
            message.erase(start, message.find("\r\n", start + 2) - start);
    }
    return message;
}

TEST_F(MailCliTest, MessageIsTheEngineMessageForTheFirstDraws) {
    // The bare LF line ends and the line starting with a dot force the message to use CRLF and to
    // dot-stuff that line, as the finds below check.
    AddStyle("a", "<p>kqvrxxx</p>\n.hidden\nkqvrttt");
    const std::string line = "2026/03/01|新年快乐|li@example.com;|小李||0|0|A<br>B|老张|0|";
    const CliRun run =
        Cli({"message", line, "--to", "li@example.com", "--user", "zhang", "--domain", "163.com"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    MimeInput input;
    input.userName = "zhang";
    input.mailDomain = "163.com";
    input.recipient = "li@example.com";
    input.subject = "新年快乐";
    input.page = "<p>小李</p>\n.hidden\nA<br>B";
    input.text = CardText(ParseCardRecord(line));
    UnseededRandomSource random;  // a fresh run draws the same numbers
    // Both sides draw from a fresh unseeded source, so everything but Date and Message-ID must
    // match byte for byte.
    EXPECT_EQ(WithoutClockLines(run.out),
              WithoutClockLines(BuildMimeMessage(input, random).Bytes()));
    EXPECT_NE(run.out.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(run.out.find("\r\n..hidden\r\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\r\n\r\n.\r\n"));

    // Two runs within a second, whose boundaries are the same, give two Message-IDs: a script
    // piping each to sendmail sends two mails, not one and a duplicate.
    const CliRun again =
        Cli({"message", line, "--to", "li@example.com", "--user", "zhang", "--domain", "163.com"});
    const auto messageId = [](const std::string& message) {
        const size_t at = message.find("\r\nMessage-ID: ");
        return message.substr(at, message.find("\r\n", at + 2) - at);
    };
    EXPECT_NE(messageId(again.out), messageId(run.out));
}

TEST_F(MailCliTest, MessageTakesTheSenderFromTheStoredAccount) {
    const std::string conf = "[form3]\nuser=wang\nCombo1=qq.com\ntxtpwa=secret\n";
    m_config.Write("Velmora/Velmora.conf", conf);
    const CliRun run = Cli({"message", "2026/03/01|hi|x@y;||||||||", "--to", "x@y"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("From:wang <wang@qq.com>\r\nTo:x@y <x@y>\r\n")) << run.out;
    EXPECT_NE(run.out.find("@qq.com>\r\n"), std::string::npos);
    EXPECT_EQ(m_config.Read("Velmora/Velmora.conf"), conf);  // nothing written back

    // A record of a lone | still makes a message. --user li replaces only the user; the domain
    // still comes from the stored qq.com.
    const CliRun given = Cli({"message", "|", "--to", "x@y", "--user", "li"});
    EXPECT_TRUE(given.out.starts_with("From:li <li@qq.com>\r\n")) << given.out;
}

TEST_F(MailCliTest, AnyRecordTextRendersWithoutFailing) {
    AddStyle("a", "kqvrbbb kqvrmmm kqvrxxx kqvrttt kqvryyy kqvrggg");
    // Empty input, bare separators, out-of-range numbers (99999, -32768), control characters, 5000
    // separators and surplus fields must all render and make a message ending in the DATA
    // terminator.
    for (const std::string& line : std::vector<std::string>{
             "", "|", "||||||||||||||||||||||", "a|b|c", "2026/01/01|s|r|n|u|99999|-32768|g|y|x|",
             "\t\r\n|\x01|", std::string(5000, '|'),
             "2026/01/01|s|r|n|u|1|1|g|y|0|extra|fields|"}) {
        const CliRun render = Cli({"render", line});
        EXPECT_EQ(render.exitCode, 0) << line << render.err;
        const CliRun message =
            Cli({"message", line, "--to", "x@y", "--user", "u", "--domain", "d"});
        EXPECT_EQ(message.exitCode, 0) << line << message.err;
        EXPECT_TRUE(message.out.ends_with("\r\n.\r\n")) << line;
    }
}

TEST_F(MailCliTest, APageOverSixtyFourMebibytesIsRefused) {
    std::string templ;
    for (int i = 0; i < 60; ++i) templ += "<p>kqvrttt</p>\r\n";
    AddStyle("a", templ);
    // 60 greetings of 8,000 nicknames of 150 bytes: 72 MB.
    std::string greeting;
    for (int i = 0; i < 8000; ++i) greeting += "kqvryyy";
    const std::string line =
        "2026/03/01|s|x@y;|n||0|0|" + greeting + "|" + std::string(150, 'z') + "|0|";
    // 72,000,000 bytes exceeds 64 MiB (67,108,864 bytes), so both commands exit 1 with stdout
    // empty: no partial page is written.
    const CliRun render = Cli({"render", line});
    const CliRun message = Cli({"message", line, "--to", "x@y", "--user", "u", "--domain", "d"});
    for (const CliRun* run : {&render, &message}) {
        EXPECT_EQ(run->exitCode, 1);
        EXPECT_TRUE(run->out.empty());
        EXPECT_NE(run->err.find("larger than 64 MiB"), std::string::npos) << run->err;
    }
    // A tenth of that is made.
    const std::string smaller =
        "2026/03/01|s|x@y;|n||0|0|" + greeting + "|" + std::string(15, 'z') + "|0|";
    const CliRun fits = Cli({"render", smaller});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    // Each paragraph is 9 bytes of markup plus 8,000 × 15 greeting bytes, 120,009 in all. Sixty
    // paragraphs make 7,200,540 bytes, well under the limit.
    EXPECT_EQ(fits.out.size(), 60 * (9 + 8000 * 15));
}

TEST_F(MailCliTest, UnreadableCatalogueFailsTheCommandButTheCardIsStillShown) {
    AddStyle("a", "<p>kqvrbbb|kqvrxxx</p>");
    std::filesystem::remove(m_data.path() / "dat" / "pic.dat");
    // A folder in place of pic.dat keeps the path present but makes it unreadable.
    std::filesystem::create_directories(m_data.path() / "dat" / "pic.dat");
    const std::string line = "2026/03/01|s|li@example.com;|小李||0|1|g|y|0|";
    const CliRun render = Cli({"render", line});
    EXPECT_EQ(render.exitCode, 1);
    // kqvrbbb renders as nothing, leaving the separator and the nickname, yet the exit code is 1.
    EXPECT_EQ(render.out, "<p>|小李</p>");
    EXPECT_NE(render.err.find("cannot read dat/pic.dat"), std::string::npos) << render.err;
    const CliRun message = Cli({"message", line, "--to", "x@y", "--user", "u", "--domain", "d"});
    EXPECT_EQ(message.exitCode, 1);
    EXPECT_NE(message.out.find("\r\n<p>|"), std::string::npos) << message.out;
    EXPECT_TRUE(message.out.ends_with("\r\n.\r\n"));
    EXPECT_NE(message.err.find("cannot read dat/pic.dat"), std::string::npos) << message.err;
}

TEST_F(MailCliTest, BadInputExitsWithTwoAndSaysWhy) {
    const std::string missing = (m_work.path() / "missing.htm").string();
    const struct {
        std::vector<std::string> args;
        bool withAppDir;
    } cases[] = {
        {{"--appdir", (m_work.path() / "nowhere").string(), "styles"}, false},
        {{"--appdir", (m_work.path() / "nowhere").string(), "render", "a|"}, false},
        {{"template", "pack", missing}, true},
        {{"template", "unpack", m_work.path().string()}, true},
        {{"template", "pack"}, true},
        {{"template", "squash", missing}, true},
        {{"template", "pack", missing, "--encoding", "latin1"}, true},
        {{"render"}, true},
        {{"render", "a|", "--encoding", "ebcdic"}, true},
        {{"render", "a|", "b|"}, true},
        {{"message", "a|"}, true},
        {{"message", "a|", "--to", " "}, true},
        {{"message", "a|", "--to", "x@y\r\nBcc: z@w"}, true},
        {{"message", "a|", "--to", "x@y\x1b]0;title\x07"}, true},
        {{"message", "a|", "--to", "x@y\tz@w"}, true},
        {{"message", "a|", "--to", "x@y\x7f"}, true},
        {{"message", "a|", "--to", "x@y", "--bcc", "z@w"}, true},
        {{"styles", "extra"}, true},
    };
    // Every case must exit 2 with nothing on stdout. The --to values holding CR LF, an escape
    // sequence, a tab or DEL count as bad input too.
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args, c.withAppDir);
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_TRUE(run.out.empty()) << shown;
        EXPECT_NE(run.err.find("velmora-cli"), std::string::npos) << shown;
    }
}

TEST_F(MailCliTest, EveryCommandHasHelp) {
    for (const char* command : {"template", "styles", "render", "message"}) {
        const CliRun run = Cli({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        // Each help text must start with the command's own name and be printed to stdout with exit
        // 0.
        EXPECT_TRUE(run.out.starts_with("Usage: velmora-cli " + std::string(command))) << command;
    }
}

}  // namespace
}  // namespace velmora
