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

struct Outcome {
    bool done = false;
    QUrl file;
    PlayProblem problem = PlayProblem::None;
    QString detail;
};

Outcome FetchNow(QtMovieFetch& fetch, const MovieLocation& location) {
    Outcome outcome;
    fetch.Fetch(location, [&outcome](const QUrl& file, PlayProblem problem, const QString& detail) {
        outcome = {true, file, problem, detail};
    });
    EXPECT_FALSE(outcome.done) << "answered inside the call";
    EXPECT_TRUE(test::SpinUntil([&] { return outcome.done; }, 20000));
    return outcome;
}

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
    fetch.SetTimeLimit(2);
    const struct {
        const char* path;
        PlayProblem problem;
        const char* detail;
    } cases[] = {
        {"/card.swf", PlayProblem::None, ""},
        {"/again.swf", PlayProblem::None, ""},
        {"/page.htm", PlayProblem::NotFlash, ""},
        {"/gone.swf", PlayProblem::NoAnswer, "HTTP 404"},
        {"/silent.swf", PlayProblem::TimedOut, ""},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = FetchNow(fetch, {MovieLocation::Kind::Web, base + c.path});
        EXPECT_EQ(outcome.problem, c.problem) << c.path;
        EXPECT_EQ(outcome.detail.toStdString(), c.detail) << c.path;
        EXPECT_LT(clock.elapsed(), 10000) << c.path;
        if (c.problem == PlayProblem::None) {
            EXPECT_TRUE(outcome.file.isLocalFile()) << c.path;
            EXPECT_TRUE(Contents(outcome.file).startsWith("FWS\x06")) << c.path;
            EXPECT_EQ(Contents(outcome.file).size(), 4 + 1024) << c.path;
        } else {
            EXPECT_TRUE(outcome.file.isEmpty()) << c.path;
        }
    }
}

TEST(QtMovieFetch, ARefusedConnectionIsSaidInChinese) {
    test::EnsureQtApp();
    QTcpServer probe;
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
    const auto movie = folder.Write("a b.swf", "CWS\x0a compressed");
    folder.Write("note.swf", "hello");
    QtMovieFetch fetch;
    Outcome outcome = FetchNow(fetch, {MovieLocation::Kind::File, movie.string()});
    EXPECT_EQ(outcome.problem, PlayProblem::None);
    EXPECT_EQ(outcome.file, QUrl::fromLocalFile(QString::fromStdString(movie.string())));
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, (folder.path() / "note.swf").string()});
    EXPECT_EQ(outcome.problem, PlayProblem::NotFlash);
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, (folder.path() / "none.swf").string()});
    EXPECT_EQ(outcome.problem, PlayProblem::FileMissing);
    outcome = FetchNow(fetch, {MovieLocation::Kind::File, folder.path().string()});
    EXPECT_EQ(outcome.problem, PlayProblem::FileMissing);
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
    fetch.Abort();
    EXPECT_FALSE(test::SpinUntil([&] { return heard; }, 1000));
}

}  // namespace
}  // namespace velmora
