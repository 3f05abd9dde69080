/*
 * Tests QtMovieFetch, which takes a web or file movie location and answers later through a
 * callback with either a local file URL or a PlayProblem and a detail text. FetchNow wraps that
 * callback in a blocking helper by spinning the event loop until the answer arrives. The web cases
 * run against a Python movie server started per test. The remaining tests cover redirect rules
 * across network reach, the ReachOf classification, a refused connection, checks on local files,
 * and Abort silencing the callback.
 */
#include "platform/qt/qtmoviefetch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include "support/process.h"
#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

// Holds the callback's three arguments; done is set only by the callback, so it tells a real
// answer apart from the defaults.
struct Outcome {
    bool done = false;
    QUrl file;
    PlayProblem problem = PlayProblem::None;
    QString detail;
};

// The callback writes into a stack Outcome by reference, which stays valid because this function
// does not return until the callback has run or the wait gives up.
Outcome FetchNow(QtMovieFetch& fetch, const MovieLocation& location) {
    Outcome outcome;
    fetch.Fetch(location, [&outcome](const QUrl& file, PlayProblem problem, const QString& detail) {
        outcome = {true, file, problem, detail};
    });
    // Even a file or a failure must be answered from the event loop, never before Fetch returns,
    // so callers can rely on an asynchronous answer.
    EXPECT_FALSE(outcome.done) << "answered inside the call";
    // Spins events until the callback has run, giving up at the 20000 limit passed to
    // test::SpinUntil.
    EXPECT_TRUE(test::SpinUntil([&] { return outcome.done; }, 20000));
    return outcome;
}

// An unreadable file yields an empty array, so the header and size checks below fail instead of
// throwing.
QByteArray Contents(const QUrl& file) {
    QFile in(file.toLocalFile());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST(QtMovieFetch, WebAddressesAsServersAnswerThem) {
    test::EnsureQtApp();
    test::ServerProcess server(test::SystemPython(),
                               {VELMORA_TESTS_DIR "/platform/movie_server.py"});
    ASSERT_TRUE(server.running());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    QtMovieFetch fetch;
    // This small limit lets the silent and trickling cases end as TimedOut inside the 10000 ms
    // bound checked for each case.
    fetch.SetTimeLimit(2);
    // Each path names a behaviour of the movie server; detail is compared as a std::string, so an
    // empty expectation means no detail at all.
    const struct {
        const char* path;
        PlayProblem problem;
        const char* detail;
    } cases[] = {
        {"/card.swf", PlayProblem::None, ""},
        {"/again.swf", PlayProblem::None, ""},
        {"/page.htm", PlayProblem::NotFlash, ""},
        {"/gone.swf", PlayProblem::NotFound, "HTTP 404"},
        // A name found on a page in the code page goes in that code page, then in UTF-8.
        {"/新年.swf", PlayProblem::None, ""},
        {"/春.swf", PlayProblem::None, ""},
        {"/不在.swf", PlayProblem::NotFound, "HTTP 404"},
        {"/silent.swf", PlayProblem::TimedOut, ""},
        // The limit is for the whole movie, however often bytes come.
        {"/trickle.swf", PlayProblem::TimedOut, ""},
        // A redirect that is not followed says so, not what the server answered.
        {"/tofile.swf", PlayProblem::RefusedRedirect, "file:///etc/passwd"},
        {"/tojs.swf", PlayProblem::RefusedRedirect, "javascript:alert(1)"},
        {"/loop.swf", PlayProblem::RefusedRedirect, "转向次数太多"},
    };
    // One QtMovieFetch serves every case in turn, so it must accept a new Fetch after each answer.
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = FetchNow(fetch, {MovieLocation::Kind::Web, base + c.path});
        EXPECT_EQ(outcome.problem, c.problem) << c.path;
        EXPECT_EQ(outcome.detail.toStdString(), c.detail) << c.path;
        // Guards against a fetch that waits far past its limit, for example a trickle that keeps
        // resetting a per-read timer.
        EXPECT_LT(clock.elapsed(), 10000) << c.path;
        if (c.problem == PlayProblem::None) {
            // A success always hands back a local copy, checked by its first four bytes and its
            // size of 1028.
            EXPECT_TRUE(outcome.file.isLocalFile()) << c.path;
            EXPECT_TRUE(Contents(outcome.file).startsWith("FWS\x06")) << c.path;
            EXPECT_EQ(Contents(outcome.file).size(), 1028) << c.path;
        } else {
            // Any problem leaves the URL empty, so callers cannot play a partial download.
            EXPECT_TRUE(outcome.file.isEmpty()) << c.path;
        }
    }
}

// The variable is set before both servers start so they inherit it; one server poses as the
// internet on ::1 and redirects to the other on 127.0.0.1.
TEST(QtMovieFetch, ARedirectMayNotReachAMorePrivateNetwork) {
    test::EnsureQtApp();
    // ::1 counts as an address on the internet here; 127.0.0.1 is this machine.
    qputenv("VELMORA_TEST_PUBLIC_ADDRESS", "::1");
    test::ServerProcess local(test::SystemPython(),
                              {VELMORA_TESTS_DIR "/platform/movie_server.py"});
    ASSERT_TRUE(local.running());
    const std::string localBase = "http://127.0.0.1:" + std::to_string(local.port());
    test::ServerProcess outside(test::SystemPython(),
                                {VELMORA_TESTS_DIR "/platform/movie_server.py", "::1", localBase});
    ASSERT_TRUE(outside.running());
    // An IPv6 literal needs brackets in a URL, unlike localBase.
    const std::string outsideBase = "http://[::1]:" + std::to_string(outside.port());
    QtMovieFetch fetch;
    const struct {
        std::string address;
        PlayProblem problem;
        QString detail;
    } cases[] = {
        // From the internet to this machine: refused.
        {outsideBase + "/other.swf", PlayProblem::RefusedRedirect,
         QStringLiteral("从互联网转到本机或内网地址 127.0.0.1")},
        // Within the internet, and within this machine: followed.
        {outsideBase + "/again.swf", PlayProblem::None, {}},
        {localBase + "/again.swf", PlayProblem::None, {}},
        // Asked directly, a local address plays.
        {localBase + "/card.swf", PlayProblem::None, {}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = FetchNow(fetch, {MovieLocation::Kind::Web, c.address});
        EXPECT_EQ(outcome.problem, c.problem) << c.address;
        EXPECT_EQ(outcome.detail, c.detail) << c.address;
    }
    qunsetenv("VELMORA_TEST_PUBLIC_ADDRESS");
}

// ReachOf is a pure function of the address, so no Qt application or event loop is needed.
TEST(QtMovieFetch, AddressesByHowFarTheyReach) {
    const struct {
        const char* address;
        AddressReach reach;
    } cases[] = {
        {"127.0.0.1", AddressReach::Loopback},
        {"127.9.9.9", AddressReach::Loopback},
        {"::1", AddressReach::Loopback},
        {"0.0.0.0", AddressReach::Loopback},
        {"::ffff:127.0.0.1", AddressReach::Loopback},
        {"10.1.2.3", AddressReach::Private},
        {"172.16.0.1", AddressReach::Private},
        {"172.31.255.255", AddressReach::Private},
        {"192.168.1.1", AddressReach::Private},
        {"169.254.1.1", AddressReach::Private},
        {"fe80::1", AddressReach::Private},
        {"fd00::1", AddressReach::Private},
        {"::ffff:192.168.0.1", AddressReach::Private},
        {"172.32.0.1", AddressReach::Public},
        {"8.8.8.8", AddressReach::Public},
        {"2001:db8::1", AddressReach::Public},
        {"11.0.0.1", AddressReach::Public},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReachOf(QHostAddress(QString::fromLatin1(c.address))), c.reach) << c.address;
}

TEST(QtMovieFetch, ARefusedConnectionIsSaidInChinese) {
    test::EnsureQtApp();
    QTcpServer probe;
    // Listening and closing again yields a port that refuses connections, giving NoAnswer with a
    // Chinese detail naming the host.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const auto port = probe.serverPort();
    probe.close();  // nothing listens there now
    QtMovieFetch fetch;
    const Outcome outcome = FetchNow(
        fetch, {MovieLocation::Kind::Web, "http://127.0.0.1:" + std::to_string(port) + "/a.swf"});
    EXPECT_EQ(outcome.problem, PlayProblem::NoAnswer);
    EXPECT_EQ(outcome.detail, QStringLiteral("127.0.0.1 拒绝了连接"));
}

TEST(QtMovieFetch, FilesAreCheckedWhereTheyAre) {
    test::EnsureQtApp();
    test::TempDir folder;
    // The header holds NUL bytes, so it is built with an explicit length of 8; with "body" the
    // whole is 12 bytes, and cut.swf keeps only 11 of them.
    const std::string whole = std::string("FWS\x0a\x0c\0\0\0", 8) + "body";
    const auto movie = folder.Write("a b.swf", whole);
    folder.Write("note.swf", "hello");
    folder.Write("cut.swf", whole.substr(0, 11));
    QtMovieFetch fetch;
    Outcome outcome = FetchNow(fetch, {MovieLocation::Kind::File, movie.string()});
    EXPECT_EQ(outcome.problem, PlayProblem::None);
    // A local movie is played in place, so the answer is the file's own URL, spaces included, and
    // not a copy.
    EXPECT_EQ(outcome.file, QUrl::fromLocalFile(QString::fromStdString(movie.string())));
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, (folder.path() / "note.swf").string()});
    EXPECT_EQ(outcome.problem, PlayProblem::NotFlash);
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, (folder.path() / "cut.swf").string()});
    EXPECT_EQ(outcome.problem, PlayProblem::Incomplete);
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, (folder.path() / "none.swf").string()});
    EXPECT_EQ(outcome.problem, PlayProblem::FileMissing);
    // A directory is reported like a missing file.
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, folder.path().string()});
    EXPECT_EQ(outcome.problem, PlayProblem::FileMissing);
    // The Unsupported kind is refused before any fetch is tried.
    outcome = FetchNow(fetch, {MovieLocation::Kind::Unsupported, "javascript:x"});
    EXPECT_EQ(outcome.problem, PlayProblem::UnsupportedAddress);
}

TEST(QtMovieFetch, AnAbortedFetchIsNeverHeardFrom) {
    test::EnsureQtApp();
    test::ServerProcess server(test::SystemPython(),
                               {VELMORA_TESTS_DIR "/platform/movie_server.py"});
    ASSERT_TRUE(server.running());
    QtMovieFetch fetch;
    bool heard = false;
    fetch.Fetch({MovieLocation::Kind::Web,
                 "http://127.0.0.1:" + std::to_string(server.port()) + "/card.swf"},
                [&heard](const QUrl&, PlayProblem, const QString&) { heard = true; });
    // Abort comes straight after Fetch, before the event loop runs, and the callback must then
    // stay silent.
    fetch.Abort();
    // SpinUntil returning false means the full 1000 wait passed without the callback running.
    EXPECT_FALSE(test::SpinUntil([&] { return heard; }, 1000));
}

}  // namespace
}  // namespace velmora
