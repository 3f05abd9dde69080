// velmora-cli's harvest, tasks, categories, cards and scan commands against real web servers on
// 127.0.0.1 (tests/e2e/http_fixture.py, plain and TLS) and browser profiles written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "support/clirun.h"
#include "support/mozlz4.h"
#include "support/process.h"
#include "support/snss.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::Gb;
using test::TempDir;

// Path of the Python web server script that every server in these tests runs.
std::string FixtureScript() { return std::string(VELMORA_TESTS_DIR) + "/e2e/http_fixture.py"; }

// Splits at '\n' only; getline drops the '\n' but keeps any '\r', and a last line without a line
// end is still returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every file under a folder with its bytes, to see that nothing was written. The data folder's
// lock file holds nothing and may be made by any run.
std::map<std::string, std::string> Snapshot(const TempDir& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        // Keys are paths relative to the folder, so two snapshots of one folder compare equal when
        // nothing in it changed.
        const std::string relative = fs::relative(entry.path(), folder.path()).string();
        if (relative == "dat/velmora.lock") continue;
        // Folders are recorded as "<folder>", so a folder that was added also shows up as a
        // difference.
        files[relative] = entry.is_regular_file() ? folder.Read(relative) : "<folder>";
    }
    return files;
}

// The data folder starts with empty dat and heka subfolders; a separate home folder takes browser
// profiles and config.
class HarvestCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_app.path() / "dat");
        fs::create_directories(m_app.path() / "heka");
    }

    // HOME and XDG_CONFIG_HOME both point into the test's home, so scan finds only the browser
    // profiles the tests write there, and VELMORA_HOME is removed so it cannot redirect the data
    // folder.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("VELMORA_HOME");
        environment.insert("HOME", QString::fromStdString(m_home.path().string()));
        environment.insert("XDG_CONFIG_HOME",
                           QString::fromStdString((m_home.path() / "config").string()));
        return environment;
    }

    // Shared by Cli and by the concurrent test, which starts QProcess itself with the same
    // arguments.
    QStringList Arguments(const std::vector<std::string>& args) const {
        return QStringList{"--appdir", QString::fromStdString(m_app.path().string())}
               << test::ToArguments(args);
    }

    // Runs velmora-cli on the data folder with HOME pointing at the test's home.
    CliRun Cli(const std::vector<std::string>& args) const {
        return test::RunCli(Arguments(args), Environment());
    }

    // Reads the request log that the server script was told to write in that folder.
    std::string Log(const TempDir& folder) const { return folder.Read("requests.log"); }

    TempDir m_app;
    TempDir m_home;
};

// Overlapping matches count, since each search resumes one byte after the last hit: "aa" in "aaa"
// counts 2.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One harvest run takes a waiting task and seventeen argument tasks against a plain and a TLS
// server, then checks the category files, the printed lines, the errors, the list files and what
// each server received.
TEST_F(HarvestCliTest, HarvestsADozenPagesIntoACategory) {
    TempDir serverFiles;
    // The same certificate is served by the TLS server and passed below as --ca-file, so the TLS
    // task can be verified.
    const auto [cert, key] = test::MakeSelfSignedCertificate(serverFiles.path());
    ASSERT_FALSE(cert.empty()) << "openssl could not make a certificate";
    const std::string plainLog = (serverFiles.path() / "requests.log").string();
    TempDir tlsFiles;
    const std::string tlsLog = (tlsFiles.path() / "requests.log").string();
    // The plain server gets only its log path; the TLS server also gets the certificate and key.
    test::ServerProcess plain(test::SystemPython(), {FixtureScript(), plainLog});
    test::ServerProcess secure(test::SystemPython(), {FixtureScript(), tlsLog, cert, key});
    ASSERT_TRUE(plain.running());
    ASSERT_TRUE(secure.running());
    const std::string web = "http://127.0.0.1:" + std::to_string(plain.port());
    const std::string tls = "https://127.0.0.1:" + std::to_string(secure.port());

    // A task left waiting by an earlier run goes first.
    m_app.Write("dat/list10.dat", web + "/noflash.htm\r\n\r\n");
    const std::vector<std::string> tasks = {
        web + "/caps.htm",
        web + "/images.htm",
        web + "/dir/sub/up.htm",
        web + "/rooted/page.htm",
        web + "/absolute.htm",
        web + "/direct/Direct.SWF",
        web + "/caps.htm",
        "http://",
        web + "/stall",
        web + "/redirect",
        web + "/big",
        tls + "/secure/page.htm",
        web + "/empty",
        web + "/loop/0",
        web + "/reset",
        web + "/big-early",
        web + "/chinese.htm",
    };
    // The category 测试 does not exist yet, and --fetch-timeout 2 bounds how long the /stall task
    // may take.
    std::vector<std::string> args = {"harvest", "--category", "测试", "--fetch-timeout",
                                     "2",       "--ca-file",  cert};
    args.insert(args.end(), tasks.begin(), tasks.end());
    const CliRun run = Cli(args);
    // The stalled page and "http://" could not be fetched whole.
    EXPECT_EQ(run.exitCode, 1) << run.err;

    // Eleven cards in the order they are written; several share the name card.swf with different
    // addresses, and stalled.swf and early.swf come from pages that failed, so a failed page still
    // gives the cards read before it failed.
    const std::vector<std::pair<std::string, std::string>> cards = {
        {"Caps.swf", web + "/Flash/Caps.swf"}, {"card.swf", web + "/embed/card.swf"},
        {"card.swf", web + "/up/card.swf"},    {"rooted-card.swf", web + "/rooted-card.swf"},
        {"card.swf", web + "/abs/card.swf"},   {"Direct.SWF", web + "/direct/Direct.SWF"},
        {"stalled.swf", web + "/stalled.swf"}, {"t.swf", web + "/target/t.swf"},
        {"s.swf", tls + "/secure/s.swf"},      {"early.swf", web + "/big/early.swf"},
        {"贺卡.swf", web + "/flash/贺卡.swf"},
    };
    std::string names;
    std::string urls;
    std::vector<std::string> cardLines;
    // The .nam, .htp and printed card lines are all built from one list, so the three expectations
    // stay in step.
    for (const auto& [name, url] : cards) {
        names += name + "\r\n";
        urls += url + "\r\n";
        cardLines.push_back("card " + name + "\t" + url);
    }
    // Names go to the .nam file and addresses to the .htp file, one per CRLF line, both closed by
    // an empty line.
    EXPECT_EQ(m_app.Read("heka/测试.nam"), Gb(names + "\r\n"));
    EXPECT_EQ(m_app.Read("heka/测试.htp"), Gb(urls + "\r\n"));

    // One line per task in the order taken, each card after its task.
    const auto lines = Lines(run.out);
    std::vector<std::string> taskLines;
    std::vector<std::string> printedCards;
    // Only lines starting with "task " or "card " are kept, and the five-character prefix is cut
    // from task lines.
    for (const auto& line : lines) {
        if (line.rfind("task ", 0) == 0) taskLines.push_back(line.substr(5));
        if (line.rfind("card ", 0) == 0) printedCards.push_back(line);
    }
    // The waiting task from list10.dat is printed first, then the arguments in their order, the
    // repeat included.
    std::vector<std::string> expectedTasks = {web + "/noflash.htm"};
    expectedTasks.insert(expectedTasks.end(), tasks.begin(), tasks.end());
    EXPECT_EQ(taskLines, expectedTasks);
    EXPECT_EQ(printedCards, cardLines);
    EXPECT_NE(run.err.find("http://: cannot be fetched"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/stall: no end within the time limit"), std::string::npos);
    EXPECT_NE(run.err.find("/loop/0: redirected more than 5 times"), std::string::npos);
    EXPECT_NE(run.err.find("/big: larger than 16 MiB"), std::string::npos);

    // Every list file written; the task list empty; the new category after the first one.
    EXPECT_EQ(m_app.Read("dat/list10.dat"), "\r\n");
    // List5.dat ends up with 新类别 first and the new category after it, although the test wrote no
    // category list.
    EXPECT_EQ(m_app.Read("dat/List5.dat"), Gb("新类别\r\n测试\r\n\r\n"));

    // The server saw absolute addresses over HTTP/1.0 with the two Accept lines and nothing else.
    const std::string log = Log(serverFiles);
    // rfind from position 0 checks that the log starts with this text: the waiting task's whole
    // request, then the first argument's request line.
    EXPECT_EQ(log.rfind("GET " + web +
                            "/noflash.htm HTTP/1.0\r\nAccept: */*\r\n"
                            "Accept: text/html\r\n\r\nGET " +
                            web + "/caps.htm HTTP/1.0\r\n",
                        0),
              0u)
        << log.substr(0, 300);
    EXPECT_EQ(CountOf(log, "/caps.htm HTTP/1.0"), 2u);  // the duplicate is fetched again
    EXPECT_EQ(CountOf(log, "/direct/"), 0u);            // a Flash address is not fetched
    // The page behind /target, which gives t.swf, is requested exactly once.
    EXPECT_EQ(CountOf(log, "GET " + web + "/target/page.htm HTTP/1.0"), 1u);
    EXPECT_EQ(CountOf(log, "/loop/"), 6u);  // five redirects followed, the sixth a failure
    // The TLS page's request reaches the TLS server's own log exactly once.
    EXPECT_EQ(CountOf(Log(tlsFiles), "GET " + tls + "/secure/page.htm HTTP/1.0\r\n"), 1u);

    // The library as the other commands show it.
    const CliRun listed = Cli({"cards", "--category", "测试"});
    EXPECT_EQ(listed.exitCode, 0);
    std::string expectedCards;
    for (const auto& [name, url] : cards) expectedCards += name + "\t" + url + "\n";
    // cards prints each name and address separated by a TAB, in the same order as the files.
    EXPECT_EQ(listed.out, expectedCards);
    EXPECT_EQ(Cli({"categories"}).out, "新类别\n测试\n");
    // With no --category nothing is listed, since every card went into 测试.
    EXPECT_EQ(Cli({"cards"}).out, "");
    EXPECT_EQ(Cli({"tasks"}).out, "");
    // Asking for a category that does not exist is a usage error, exit code 2.
    EXPECT_EQ(Cli({"cards", "--category", "none"}).exitCode, 2);

    // A second run adds nothing new, and every task runs without a failure.
    const CliRun again = Cli({"harvest", "--category", "测试", web + "/caps.htm"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(m_app.Read("heka/测试.htp"), Gb(urls + "\r\n"));
}

// Control characters other than the line ends of stdout's lines and its TAB separators.
bool HoldsRawControl(const std::string& text) {
    // Flags every byte below 0x20 except LF and TAB, so a CR counts, plus DEL; a 0xC2 byte
    // followed by 0x80 to 0x9F is a C1 control in UTF-8.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;  // C1
    }
    return false;
}

TEST_F(HarvestCliTest, RedirectsResolveAndHostilePagesGiveNoCard) {
    TempDir serverFiles;
    const auto [cert, key] = test::MakeSelfSignedCertificate(serverFiles.path());
    ASSERT_FALSE(cert.empty()) << "openssl could not make a certificate";
    test::ServerProcess plain(test::SystemPython(),
                              {FixtureScript(), (serverFiles.path() / "requests.log").string()});
    TempDir tlsFiles;
    test::ServerProcess secure(
        test::SystemPython(),
        {FixtureScript(), (tlsFiles.path() / "requests.log").string(), cert, key});
    ASSERT_TRUE(plain.running());
    ASSERT_TRUE(secure.running());
    const std::string web = "http://127.0.0.1:" + std::to_string(plain.port());
    const std::string tls = "https://127.0.0.1:" + std::to_string(secure.port());

    // No --category is given, and the last task is a TLS page whose query holds other scheme
    // names.
    const CliRun run = Cli({"harvest", "--ca-file", cert, web + "/rel/dir/page.htm",
                            web + "/query/list.htm", web + "/spaced", web + "/to-file",
                            web + "/to-ftp", web + "/markup.htm", web + "/pipe.htm",
                            web + "/control.htm", tls + "/rooted/page.htm?next=http://x&f=file:y"});
    // Exit code 1, since two of the redirects are refused.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Only these five cards are kept; the card address holding "|" is written percent-encoded as
    // %7C.
    const std::vector<std::string> urls = {web + "/rel/other/r.swf", web + "/query/q.swf",
                                           web + "/target/sp.swf", web + "/a%7Cb.swf",
                                           tls + "/rooted-card.swf"};
    std::string file;
    for (const auto& url : urls) file += url + "\r\n";
    // With no --category the cards go to 新类别.htp.
    EXPECT_EQ(m_app.Read("heka/新类别.htp"), file + "\r\n");

    // The two redirects that were not followed are named, and only they.
    EXPECT_NE(run.err.find(web + "/to-file: redirected to file:///etc/passwd"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(web + "/to-ftp: redirected to ftp://127.0.0.1/x.htm"),
              std::string::npos);
    // Exactly two error lines carry the command's prefix, so no other task reported a failure.
    EXPECT_EQ(CountOf(run.err, "velmora-cli harvest: "), 2u) << run.err;
    EXPECT_FALSE(HoldsRawControl(run.out)) << run.out;
    EXPECT_EQ(run.out.find("trap"), std::string::npos);

    const std::string log = Log(serverFiles);
    // Each redirect target is fetched once: the relative one resolved under /rel/, the query one
    // with its query, and the space sent as %20.
    for (const char* target :
         {"/rel/other/p.htm?x=1", "/query/list.htm?page=2", "/target/a%20page.htm"}) {
        EXPECT_EQ(CountOf(log, "GET " + web + target + " HTTP/1.0\r\n"), 1u) << target;
    }

    // A page cut at 16 MiB could not be fetched whole, even when it gave its card.
    const CliRun big = Cli({"harvest", web + "/big-early"});
    // Exit code 1 even though the card read before the cut is printed below.
    EXPECT_EQ(big.exitCode, 1);
    EXPECT_NE(big.err.find(web + "/big-early: larger than 16 MiB"), std::string::npos) << big.err;
    EXPECT_NE(big.out.find("card early.swf\t" + web + "/big/early.swf"), std::string::npos);
}

TEST_F(HarvestCliTest, MessagesShowControlCharactersEscaped) {
    // A category list and a task list edited by hand, and an argument, holding control bytes.
    m_app.Write("dat/list5.dat", std::string("bad\x1b[31m\0name\r\n\r\n", 17));
    m_app.Write("dat/list10.dat", "http://h/\x1b]0;title\x07x.htm\r\n\r\n");
    const CliRun harvest = Cli({"harvest"});
    // A category name that cannot be a file name stops harvest with exit code 2; the message shows
    // ESC as \x1b and NUL as \x00.
    EXPECT_EQ(harvest.exitCode, 2);
    EXPECT_NE(harvest.err.find("category name 'bad\\x1b[31m\\x00name' cannot be a file name"),
              std::string::npos)
        << harvest.err;
    const CliRun categories = Cli({"categories"});
    EXPECT_EQ(categories.out, "bad\\x1b[31m\\x00name\n");
    const CliRun tasks = Cli({"tasks"});
    EXPECT_EQ(tasks.out, "http://h/\\x1b]0;title\\x07x.htm\n");
    // The literal is split so that "1m" is not read as more hex digits of the \x9b escape.
    const CliRun cards = Cli({"cards", "--category",
                              "x\x1b[2Jy\x7f\xc2\x9b"
                              "1m"});
    EXPECT_EQ(cards.exitCode, 2);
    EXPECT_NE(cards.err.find("no category named 'x\\x1b[2Jy\\x7f\\u009b1m'"), std::string::npos)
        << cards.err;
    for (const CliRun* run : {&harvest, &categories, &tasks, &cards}) {
        EXPECT_FALSE(HoldsRawControl(run->out)) << run->out;
        EXPECT_FALSE(HoldsRawControl(run->err)) << run->err;
    }

    // A task with control characters is not fetched, and says so escaped.
    m_app.Write("dat/list5.dat", "a\r\n\r\n");
    const CliRun run = Cli({"harvest"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("task http://h/\\x1b]0;title\\x07x.htm\n"), std::string::npos);
    EXPECT_NE(run.err.find("http://h/\\x1b]0;title\\x07x.htm: cannot be fetched"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(HoldsRawControl(run.out + run.err));
}

// The self-signed certificate is not passed as --ca-file, so the TLS task must fail to verify.
TEST_F(HarvestCliTest, CertificateThatIsNotTrustedGivesNoCard) {
    TempDir serverFiles;
    const auto [cert, key] = test::MakeSelfSignedCertificate(serverFiles.path());
    ASSERT_FALSE(cert.empty());
    test::ServerProcess secure(
        test::SystemPython(),
        {FixtureScript(), (serverFiles.path() / "requests.log").string(), cert, key});
    ASSERT_TRUE(secure.running());
    const std::string page =
        "https://127.0.0.1:" + std::to_string(secure.port()) + "/secure/page.htm";
    const CliRun run = Cli({"harvest", page});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(page + ": "), std::string::npos) << run.err;
    EXPECT_EQ(Cli({"cards"}).out, "");
    EXPECT_EQ(Log(serverFiles), "");  // no request went over the unverified connection
}

TEST_F(HarvestCliTest, CategoryNamesThatWouldLeaveTheFolderAreRefused) {
    m_app.Write("dat/list5.dat", "a\r\n\r\n");
    const auto before = Snapshot(m_app);
    // The names hold a parent reference, a slash, a backslash, a colon or a tab.
    for (const char* name : {"../evil", "..", "a/b", "x\\y", "c:d", "tab\there"}) {
        SCOPED_TRACE(name);
        const CliRun run = Cli({"harvest", "--category", name, "http://127.0.0.1:9/p.htm"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("cannot be a file name"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The folder is unchanged, and no evil.nam was made inside it or in the folder above it.
    EXPECT_EQ(Snapshot(m_app), before);
    EXPECT_FALSE(fs::exists(m_app.path() / "evil.nam"));
    EXPECT_FALSE(fs::exists(m_app.path().parent_path() / "evil.nam"));
    // The same names in a category list edited by hand: no task is used up.
    m_app.Write("dat/list5.dat", "../evil\r\na\r\n\r\n");
    m_app.Write("dat/list10.dat", "http://127.0.0.1:9/waiting.swf\r\n\r\n");
    const auto edited = Snapshot(m_app);
    // Whether the category comes from the list or from the argument, the bad name in list5.dat
    // stops the run with exit code 2 and the waiting task stays in list10.dat.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"harvest", "http://127.0.0.1:9/x.swf"},
          std::vector<std::string>{"harvest", "--category", "../evil"}}) {
        const CliRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("cannot be a file name"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Snapshot(m_app), edited);
    m_app.Write("dat/list5.dat", "a\r\n\r\n");
    // Puts the folder back as the first snapshot saw it, so the last three usage errors can be
    // checked against that snapshot.
    fs::remove(m_app.path() / "dat/list10.dat");
    // A blank category, a zero timeout and a missing CA file each exit with 2 and write nothing.
    EXPECT_EQ(Cli({"harvest", "--category", "  "}).exitCode, 2);
    EXPECT_EQ(Cli({"harvest", "--fetch-timeout", "0"}).exitCode, 2);
    EXPECT_EQ(Cli({"harvest", "--ca-file", "/nonexistent.pem"}).exitCode, 2);
    EXPECT_EQ(Snapshot(m_app), before);
}

TEST_F(HarvestCliTest, ScanReadsTheFirefoxWindows) {
    EXPECT_EQ(Cli({"scan"}).out, "");  // no Firefox at all

    // The work profile is listed first though the other has Default=1, and the expected output
    // gives the work profile's pages first, in profiles.ini order.
    m_home.Write(".mozilla/firefox/profiles.ini",
                 "[General]\r\nStartWithLastProfile=1\r\n\r\n"
                 "[Profile1]\r\nName=work\r\nIsRelative=1\r\nPath=abcd.work\r\n\r\n"
                 "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=efgh.default\r\n"
                 "Default=1\r\n");
    // Only each window's selected tab counts, at its current entry, both counted from 1: window 1
    // selects tab 1, whose index 2 gives 2.htm, and window 2 selects tab 2, giving the https page.
    m_home.Write(".mozilla/firefox/abcd.work/sessionstore-backups/recovery.jsonlz4",
                 test::MozLz4File(R"({"windows":[
                    {"tabs":[{"entries":[{"url":"http://a.example/1.htm"},
                                         {"url":"http://a.example/2.htm"}],"index":2},
                             {"entries":[{"url":"http://a.example/other.htm"}],"index":1}],
                     "selected":1},
                    {"tabs":[{"entries":[{"url":"http://b.example/x.htm"}],"index":1},
                             {"entries":[{"url":"https://b.example/贺卡.htm"}],"index":1}],
                     "selected":2}]})"));
    // A tab with no index still gives its only entry.
    m_home.Write(
        ".mozilla/firefox/efgh.default/sessionstore-backups/recovery.jsonlz4",
        test::MozLz4File(R"({"windows":[{"tabs":[{"entries":[{"url":"about:newtab"}]}]}]})"));

    const std::string expected =
        "http://a.example/2.htm\nhttps://b.example/贺卡.htm\nabout:newtab\n";
    const CliRun scan = Cli({"scan"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(scan.out, expected);
    // A plain scan writes no task list.
    EXPECT_FALSE(fs::exists(m_app.path() / "dat" / "List10.dat"));

    // The existing task has no closing empty line; --queue appends the scanned addresses after it
    // and adds the closing line.
    m_app.Write("dat/list10.dat", "http://waiting.example/\r\n");
    const CliRun queued = Cli({"scan", "--queue"});
    EXPECT_EQ(queued.exitCode, 0) << queued.err;
    EXPECT_EQ(queued.out, expected);
    EXPECT_EQ(m_app.Read("dat/list10.dat"),
              Gb("http://waiting.example/\r\nhttp://a.example/2.htm\r\n"
                 "https://b.example/贺卡.htm\r\nabout:newtab\r\n\r\n"));
    EXPECT_EQ(Cli({"tasks"}).out, "http://waiting.example/\n" + expected);

    // A damaged session store gives nothing and no crash.
    m_home.Write(".mozilla/firefox/abcd.work/sessionstore-backups/recovery.jsonlz4",
                 std::string("mozLz40\0\xff\xff\x00\x00garbage", 20));
    const CliRun damaged = Cli({"scan"});
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_EQ(damaged.out, "about:newtab\n");
}

TEST_F(HarvestCliTest, ScanReadsChromiumFamilyWindowsAfterFirefox) {
    // A minimal profiles.ini with LF line ends and no Default key.
    m_home.Write(".mozilla/firefox/profiles.ini", "[Profile0]\nPath=p\nIsRelative=1\n");
    m_home.Write(
        ".mozilla/firefox/p/sessionstore-backups/recovery.jsonlz4",
        test::MozLz4File(R"({"windows":[{"tabs":[{"entries":[{"url":"http://ff/"}]}]}]})"));
    // Three tabs, each in its own window; the third window is closed, so its page must not appear,
    // and the second address holds CR, LF and ESC bytes.
    test::SnssWriter chrome;
    chrome.TabWindow(1, 10)
        .Navigation(10, 0, "http://chrome/a.htm")
        .TabWindow(2, 20)
        .Navigation(20, 0, "http://x/evil\r\nline\x1b[2J.htm")
        .TabWindow(3, 30)
        .Navigation(30, 0, "http://closed/")
        .WindowClosed(3);
    m_home.Write("config/google-chrome/Default/Sessions/Session_13390000000000000", chrome.bytes());
    // A second Chrome profile holds a damaged session file, which must not fail the scan.
    m_home.Write("config/google-chrome/Profile 1/Sessions/Session_13390000000000001",
                 std::string("SNSS\x03\0\0\0\xff\xff\x06garbage", 18));
    test::SnssWriter vivaldi(1);
    vivaldi.TabWindow(5, 50).Navigation(50, 0, "https://vivaldi/贺卡.htm");
    m_home.Write("config/vivaldi/Default/Current Session", vivaldi.bytes());

    const CliRun scan = Cli({"scan"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    // Firefox comes first, then Chrome, then Vivaldi; on stdout the CR and LF show as \x0d\x0a.
    EXPECT_EQ(scan.out,
              "http://ff/\nhttp://chrome/a.htm\nhttp://x/evil\\x0d\\x0aline\\x1b[2J.htm\n"
              "https://vivaldi/贺卡.htm\n");

    // Queued, an address holding a line break is one task, with a space.
    const CliRun queued = Cli({"scan", "--queue"});
    EXPECT_EQ(queued.exitCode, 0) << queued.err;
    // In the task list the CRLF becomes one space and the ESC byte is kept raw; tasks escapes it
    // when it prints the list.
    EXPECT_EQ(m_app.Read("dat/List10.dat"),
              Gb("http://ff/\r\nhttp://chrome/a.htm\r\nhttp://x/evil line\x1b[2J.htm\r\n"
                 "https://vivaldi/贺卡.htm\r\n\r\n"));
    EXPECT_EQ(Cli({"tasks"}).out,
              "http://ff/\nhttp://chrome/a.htm\nhttp://x/evil line\\x1b[2J.htm\n"
              "https://vivaldi/贺卡.htm\n");
}

// Two harvests at once on one folder, again and again: each task is fetched once, by whichever
// took it, and its card lands in the category it was queued for and in no other.
TEST_F(HarvestCliTest, TwoHarvestersOnOneFolderPutEachCardInItsOwnCategory) {
    TempDir serverFiles;
    const std::string log = (serverFiles.path() / "requests.log").string();
    test::ServerProcess server(test::SystemPython(), {FixtureScript(), log});
    ASSERT_TRUE(server.running());
    const std::string web = "http://127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::string> categories = {"甲", "乙"};
    std::map<std::string, std::set<std::string>> expected;  // category: card addresses
    int page = 0;
    // Six rounds of two processes with four pages each make 48 pages, numbered 0 to 47 across all
    // rounds.
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<QProcess>> harvests;
        for (const std::string& category : categories) {
            std::vector<std::string> args = {"harvest", "--category", category};
            for (int i = 0; i < 4; ++i, ++page) {
                args.push_back(web + "/numbered/" + std::to_string(page) + ".htm");
                // Page n is expected to give card-n.swf in the category of the process that was
                // given it.
                expected[category].insert(web + "/numbered/card-" + std::to_string(page) + ".swf");
            }
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(Environment());
            // Standard input is the null device, so neither process reads the test's input.
            process->setStandardInputFile(QProcess::nullDevice());
            process->start(QString::fromStdString(test::CliPath()), Arguments(args));
            harvests.push_back(std::move(process));
        }
        for (auto& process : harvests) {
            // Both processes of a round are started before either is waited on, so they run at the
            // same time.
            ASSERT_TRUE(process->waitForFinished(60000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        }
    }
    for (const std::string& category : categories) {
        const CliRun cards = Cli({"cards", "--category", category});
        std::multiset<std::string> found;
        // Card lines are name, TAB, address; only the address is kept, in a multiset so a card
        // written twice shows as a mismatch.
        for (const std::string& line : Lines(cards.out))
            found.insert(line.substr(line.find('\t') + 1));
        EXPECT_EQ(found,
                  std::multiset<std::string>(expected[category].begin(), expected[category].end()))
            << category;
    }
    // Every page was fetched once.
    const std::string requests = serverFiles.Read("requests.log");
    // Each page appears once in the log, so no page was fetched by both processes.
    for (int i = 0; i < page; ++i)
        EXPECT_EQ(CountOf(requests, "/numbered/" + std::to_string(i) + ".htm HTTP/1.0"), 1u) << i;
    // No task is left waiting after all rounds.
    EXPECT_TRUE(Cli({"tasks"}).out.empty());
}

}  // namespace
}  // namespace velmora
