/*
 * Runs the whole start-up sequence against a local HTTP server and a UI fixture. updateCheck
 * writes an update page into a temporary site served by a Python script. It points the Update/Page
 * setting at that page, at an unreachable port, or at nothing. It then checks whether the user is
 * asked about a new version and whether the main window appears. When the user accepts, it checks
 * that the download address is opened and that no settings or list files are written.
 * sigtermSavesEverything raises SIGTERM, routes it through ShutdownSignals to
 * StartUp::RequestShutdown, and checks that lists and window position are saved before finished is
 * emitted.
 */
#include "ui/startup.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "harvest/browserscan.h"
#include "platform/qt/shutdownsignals.h"
#include "support/process.h"
#include "uifixture.h"

namespace velmora::test {

namespace {
// The served path of the update page. The leading slash is dropped when the page is written into
// the temporary site folder.
constexpr const char* kPagePath = "/kqvr/kqvr/heka/heka.htm";

// Builds a page with five advert links followed by a sixth link whose text is `latest`. The rows
// below show a page with fewer than six links asks nothing, so the version is taken from this
// sixth link.
std::string UpdatePage(const std::string& latest) {
    std::string page = "<html><body>\r\n";
    for (const char* ad : {"a", "b", "c", "d", "e"})
        page += std::string("<a href=\"http://ads.example/") + ad + "\">" + ad + "</a>\r\n";
    return page + "<a href=\"/download.htm\">" + latest + "</a>\r\n</body></html>\r\n";
}
}  // namespace

class StartUpTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    FixedBrowserAddresses m_browsers;

  private slots:
    void init() { m_fixture = std::make_unique<UiFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void updateCheck_data() {
        QTest::addColumn<QString>("body");  // the update page; empty: none there (404)
        QTest::addColumn<QString>("page");  // "served", "unreachable" or "off"
        QTest::addColumn<int>("answer");    // -1: not asked, 0 Cancel, 1 OK
        QTest::addColumn<bool>("mainWindow");
        // By the row names, a sixth link naming 1.02 matches the running version and brings no
        // question, while 1.05 counts as newer.
        const QString thisVersion = Q(UpdatePage("Velmora 1.02"));
        const QString newVersion = Q(UpdatePage("1.05"));
        QTest::newRow("this version") << thisVersion << "served" << -1 << true;
        QTest::newRow("new version, Cancel") << newVersion << "served" << 0 << true;
        QTest::newRow("new version, OK") << newVersion << "served" << 1 << false;
        QTest::newRow("fewer than six links") << "<a>1.02</a><a>x</a>"
                                              << "served" << -1 << true;
        QTest::newRow("no page there") << ""
                                       << "served" << -1 << true;
        QTest::newRow("server unreachable") << ""
                                            << "unreachable" << -1 << true;
        QTest::newRow("check turned off") << ""
                                          << "off" << -1 << true;
    }
    void updateCheck() {
        QFETCH(QString, body);
        QFETCH(QString, page);
        QFETCH(int, answer);
        QFETCH(bool, mainWindow);

        TempDir site;
        // substr(1) turns the absolute page path into one relative to the site folder.
        if (!body.isEmpty()) site.Write(std::string(kPagePath).substr(1), body.toStdString());
        ServerProcess server(SystemPython(),
                             {VELMORA_TESTS_DIR "/ui/page_server.py", site.path().string()});
        QVERIFY(server.running());
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
        std::string address = base + kPagePath;
        // Port 1 stands for an address nothing answers on; an empty Page setting turns the check
        // off entirely.
        if (page == QStringLiteral("unreachable")) address = "http://127.0.0.1:1/heka.htm";
        if (page == QStringLiteral("off")) address = "";
        m_fixture->settings.Write("Update", "Page", address);
        m_fixture->settings.Write("Update", "Download", base + "/download.htm");
        // Only rows expecting the question queue an answer, and true stands for OK.
        if (answer >= 0) m_fixture->prompter.QueueConfirm(answer == 1);
        // Snapshots are taken before the program loads, so the accepting row can prove nothing was
        // written.
        const auto settingsBefore = m_fixture->settings.values();
        const std::string outboxBefore = m_fixture->folder.Read("dat/list1.dat");

        Program& program = m_fixture->MakeProgram();
        StartUp startUp(program, m_fixture->Opener(), m_browsers);
        QSignalSpy finished(&startUp, &StartUp::finished);
        startUp.Run();
        QVERIFY(startUp.splash() && startUp.splash()->isVisible());
        // Either outcome ends the wait: the main window appears, or finished is emitted after the
        // user accepts. The ten-second limit leaves room for the network check.
        QTRY_VERIFY_WITH_TIMEOUT(startUp.mainWindow() || finished.count() > 0, 10000);

        QCOMPARE(m_fixture->prompter.asked().size(), answer >= 0 ? size_t{1} : size_t{0});
        if (answer >= 0) {
            QCOMPARE(Q(m_fixture->prompter.asked()[0].message),
                     QStringLiteral("软件已经有新版本了，您希望下载新版本吗？"));
            QCOMPARE(Q(m_fixture->prompter.asked()[0].title), QStringLiteral("版本更新提示"));
        }
        QCOMPARE(startUp.mainWindow() != nullptr, mainWindow);
        if (mainWindow) {
            QVERIFY(startUp.mainWindow()->isVisible());
            QVERIFY(m_fixture->opened.empty());
            // Slots 0 to 4 stay empty; slot 5 holds what the page named.
            for (size_t i = 0; i < 5; ++i) QCOMPARE(program.updateSlots()[i], std::string());
            // The splash closes after the main window appears, hence the polling.
            QTRY_VERIFY(!startUp.splash());
            return;
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_fixture->opened.size(), size_t{1});
        QCOMPARE(m_fixture->opened[0].toString(), Q(base + "/download.htm"));
        // Nothing was loaded, so nothing was written.
        QCOMPARE(m_fixture->settings.values(), settingsBefore);
        QCOMPARE(m_fixture->folder.Read("dat/list1.dat"), outboxBefore);
        // No list6.dat is created when start-up ends at the download.
        QVERIFY(!std::filesystem::exists(m_fixture->folder.path() / "dat" / "list6.dat"));
    }

    void sigtermSavesEverything() {
        Program& program = m_fixture->MakeProgram();
        StartUp startUp(program, m_fixture->Opener(), m_browsers);
        ShutdownSignals shutdownSignals;
        // Connected before Run, so a shutdown request during start-up already reaches StartUp.
        connect(&shutdownSignals, &ShutdownSignals::requested, &startUp, &StartUp::RequestShutdown);
        QSignalSpy finished(&startUp, &StartUp::finished);
        startUp.Run();
        QTRY_VERIFY(startUp.mainWindow() && startUp.mainWindow()->isVisible());
        startUp.mainWindow()->move(30, 20);

        // raise returns 0 once the signal is delivered. The shutdown itself follows through the
        // event loop, so finished is polled.
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!startUp.mainWindow() || !startUp.mainWindow()->isVisible());
        // Each list file holds one entry per CRLF-ended line followed by an empty line. The empty
        // third list holds only CRLF.
        QCOMPARE(m_fixture->folder.Read("dat/list1.dat"),
                 Gb(UiFixture::kDueCard + "\r\n" + UiFixture::kLaterCard + "\r\n\r\n"));
        QCOMPARE(m_fixture->folder.Read("dat/list5.dat"), Gb("贺年\r\n生日\r\n\r\n"));
        QCOMPARE(m_fixture->folder.Read("dat/List6.dat"), std::string("\r\n"));
        QCOMPARE(m_fixture->settings.Read("Position", "Left"), std::optional<std::string>("450"));
        QCOMPARE(m_fixture->settings.Read("Position", "Top"), std::optional<std::string>("300"));
        QVERIFY(m_fixture->settings.Read("Position", "Width").has_value());
    }
};

}  // namespace velmora::test

// QTEST_MAIN creates a full QApplication, needed for the splash and main window.
QTEST_MAIN(velmora::test::StartUpTest)
#include "startup_test.moc"
