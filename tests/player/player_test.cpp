// The card player and the preview window with the real web engine and Ruffle, on a real X
// display (xvfb-run).
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "design/animatedgif.h"
#include "harvest/browserscan.h"
#include "mail/cardpicture.h"
#include "support/doubles.h"
#include "support/process.h"
#include "support/testmovie.h"
#include "ui/mainwindow.h"
#include "ui/uifixture.h"

namespace velmora::test {

namespace {

// Ruffle starts, fetches its .wasm and compiles it: seconds on a busy machine.
constexpr int kPlayMs = 60000;

QImage Picture(QWidget* widget) { return widget->grab().toImage(); }

// The bounds of what is not the player's black bars.
QRect NotBlack(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 24) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

class PlayerTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    FixedBrowserAddresses m_browsers;

    CardDesignDialog* Dialog() { return m_window->designDialog(); }
    FlashPlayerWidget* Player() { return Dialog()->player(); }
    // Opens the design dialog with a card as "设计贺卡" does.
    void OpenCard(const std::string& movie) {
        m_window->ShowDesignDialog();
        m_fixture->program->EnsureDesign().OpenCard(movie);
        QVERIFY(QTest::qWaitForWindowExposed(Dialog()));
    }
    bool SettledOn(PlayerState state) {
        return QTest::qWaitFor([&] { return Player()->player().State() != PlayerState::Loading; },
                               kPlayMs) &&
               Player()->player().State() == state;
    }
    QString StateText() { return Dialog()->findChild<QLabel*>("flashState")->text(); }

  private slots:
    void init() {
        m_fixture = std::make_unique<UiFixture>();
        m_fixture->folder.Write("cards/square.swf", MovingSquareMovie());
        m_fixture->folder.Write("cards/letter.swf", "<!DOCTYPE html><p>not a movie</p>");
        m_fixture->folder.Write("cards/cut.swf", MovingSquareMovie().substr(0, 40));
        m_fixture->folder.Write("music/tune.wav", ToneWave());
        m_fixture->folder.Write(
            "exm/经典.exm",
            ScrambleTemplateBytes(Gb(
                "<html><head><title>t</title></head><body style=\"background:#0000ff\">"
                "<p>kqvrxxx</p><object type=\"application/x-shockwave-flash\" data=\"kqvrggg\" "
                "width=\"320\" height=\"240\"><param name=\"movie\" value=\"kqvrggg\">"
                "</object><p>kqvrttt</p><embed src=\"kqvrmmm\" hidden=\"true\"></body></html>")));
        // The test's own tune, then the shipped ones as the shipped catalogue names them.
        const auto shipped = ReadFileBytes(std::string(VELMORA_SEED_DIR) + "/dat/mus.dat");
        QVERIFY(shipped);
        m_fixture->folder.Write("dat/mus.dat", Gb("无音乐|\r\n小调|music/tune.wav\r\n") +
                                                   shipped->substr(shipped->find('\n') + 1));
        std::filesystem::copy(std::string(VELMORA_SEED_DIR) + "/music",
                              m_fixture->folder.path() / "music",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void playsACardFromTheDataFolder() {
        OpenCard("cards/square.swf");
        QVERIFY(SettledOn(PlayerState::Playing));
        QCOMPARE(StateText(), QStringLiteral("▶ 正在播放"));
        QWidget* view = Player()->movieWidget();
        QVERIFY(view && view->isVisible());
        // It moves: a later picture differs.
        const QImage before = Picture(view);
        QVERIFY(QTest::qWaitFor([&] { return Picture(view) != before; }, 5000));

        // Stopped, it stays on its frame.
        Player()->Stop();
        QCOMPARE(StateText(), QStringLiteral("■ 已停止"));
        QTest::qWait(300);
        const QImage stopped = Picture(view);
        QTest::qWait(400);
        QCOMPARE(Picture(view), stopped);
        QCOMPARE(Player()->Movie(), std::string("cards/square.swf"));
    }

    // A card with a recorded picture shows it at once, where the movie will be, until the movie
    // has painted its first frame; a card without shows the loading state.
    void showsTheCardsPictureWhileItLoads() {
        // Recorded as the recorder does, without bars: the 320 x 240 stage (red) in the middle of
        // a 60 x 30 picture, what lies beyond it (blue) on either side.
        CardFrame frame{60, 30, std::vector<uint8_t>(60 * 30 * 3), 0};
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool stage = x >= 10 && x < 50;
                frame.rgb[static_cast<size_t>((y * 60 + x) * 3 + (stage ? 0 : 2))] = 0xe0;
            }
        m_fixture->folder.Write(PicturePath("cards/square.swf"),
                                EncodeAnimatedGif({frame}, 500, GifSettings{}));
        OpenCard("cards/square.swf");
        QWidget* poster = Player()->posterWidget();
        QVERIFY(poster->isVisible());
        // Stopped and started again while the player waits for the picture to be painted.
        Player()->Stop();
        QVERIFY(!poster->isVisible());
        Player()->Play();
        QVERIFY(poster->isVisible());
        QCOMPARE(Player()->player().State(), PlayerState::Loading);
        const QImage shown = Picture(poster);
        const QRect stage = NotBlack(shown);
        QCOMPARE(shown.pixelColor(stage.center()).red(), 0xe0);
        for (int x = 0; x < shown.width(); ++x)  // what lies beyond the stage is cut away
            QVERIFY(shown.pixelColor(x, stage.center().y()).blue() < 0x80);
        // Laid out anew (a window shown after the card was chosen), it is drawn at the new
        // size at once.
        const QSize placed = Player()->size();
        Player()->resize(placed.width() * 2, placed.height() * 2);
        QCoreApplication::sendPostedEvents();
        const QRect larger = NotBlack(Picture(poster));
        QVERIFY2(larger.width() >= stage.width() * 2 - 4,
                 qPrintable(QStringLiteral("%1 then %2 in %3x%4, stage %5,%6")
                                .arg(stage.width())
                                .arg(larger.width())
                                .arg(poster->width())
                                .arg(poster->height())
                                .arg(larger.x())
                                .arg(larger.height())));
        Player()->resize(placed);
        QCoreApplication::sendPostedEvents();
        QVERIFY(SettledOn(PlayerState::Playing));
        QVERIFY(!poster->isVisible());
        // The movie's stage is where the picture's was: nothing jumps. On a busy machine the
        // view's first grab can still hold the page without the movie's frame, so the frame is
        // waited for.
        QWidget* view = Player()->movieWidget();
        QCOMPARE(view->geometry(), poster->geometry());
        QRect live;
        const auto onStage = [&] {
            live = NotBlack(Picture(view));
            return (live.topLeft() - stage.topLeft()).manhattanLength() <= 2 &&
                   (live.bottomRight() - stage.bottomRight()).manhattanLength() <= 2;
        };
        QVERIFY2(QTest::qWaitFor(onStage, 3000),
                 qPrintable(QStringLiteral("picture %1,%2 %3x%4, movie %5,%6 %7x%8")
                                .arg(stage.x())
                                .arg(stage.y())
                                .arg(stage.width())
                                .arg(stage.height())
                                .arg(live.x())
                                .arg(live.y())
                                .arg(live.width())
                                .arg(live.height())));

        OpenCard("cards/letter.swf");
        QVERIFY(!poster->isVisible());
        QVERIFY(SettledOn(PlayerState::CannotPlay));
        QVERIFY(!poster->isVisible());

        // A damaged picture that claims 60000 x 60000 pixels is not decoded; the card plays.
        m_fixture->folder.Write("cards/square2.swf", MovingSquareMovie());
        std::string huge = m_fixture->folder.Read(PicturePath("cards/square.swf"));
        huge[6] = huge[8] = '\x60';
        huge[7] = huge[9] = '\xea';
        m_fixture->folder.Write(PicturePath("cards/square2.swf"), huge);
        OpenCard("cards/square2.swf");
        QVERIFY(!poster->isVisible());
        QVERIFY(SettledOn(PlayerState::Playing));
    }

    void playsEveryShippedSampleCard() {
        namespace fs = std::filesystem;
        const fs::path shipped = fs::path(VELMORA_SEED_DIR) / "cards";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().extension() == ".swf") names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        QVERIFY(!names.empty());
        fs::copy(shipped, m_fixture->folder.path() / "cards",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const std::string& name : names) {
            OpenCard("cards/" + name);
            QVERIFY2(SettledOn(PlayerState::Playing), qPrintable(Q(name) + StateText()));
            // Animated: within a few seconds two pictures differ.
            const QImage first = Picture(Player()->movieWidget());
            QVERIFY2(
                QTest::qWaitFor([&] { return Picture(Player()->movieWidget()) != first; }, 5000),
                name.c_str());
        }
    }

    void playsACardFromAWebServer() {
        TempDir site;
        site.Write("cards/square.swf", MovingSquareMovie());
        site.Write("page.htm", "<html>no movie</html>");
        ServerProcess server(SystemPython(),
                             {VELMORA_TESTS_DIR "/ui/page_server.py", site.path().string()});
        QVERIFY(server.running());
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

        OpenCard(base + "/cards/square.swf");
        QVERIFY(SettledOn(PlayerState::Playing));

        // A web address that gives a page, or nothing, cannot play.
        m_fixture->program->EnsureDesign().OpenCard(base + "/page.htm");
        QVERIFY(SettledOn(PlayerState::CannotPlay));
        QCOMPARE(StateText(), QStringLiteral("无法播放：这不是 Flash 动画"));
        m_fixture->program->EnsureDesign().OpenCard(base + "/cards/gone.swf");
        QVERIFY(SettledOn(PlayerState::CannotPlay));
        QCOMPARE(StateText(), QStringLiteral("无法播放：服务器上找不到这张贺卡（HTTP 404）"));
    }

    void saysWhyACardCannotPlay_data() {
        QTest::addColumn<QString>("movie");
        QTest::addColumn<int>("problem");
        QTest::newRow("missing file") << "cards/none.swf" << int(PlayProblem::FileMissing);
        QTest::newRow("not a movie") << "cards/letter.swf" << int(PlayProblem::NotFlash);
        QTest::newRow("cut short") << "cards/cut.swf" << int(PlayProblem::Incomplete);
        QTest::newRow("refused") << "REFUSED" << int(PlayProblem::NoAnswer);
        QTest::newRow("other scheme")
            << "javascript:alert(1)" << int(PlayProblem::UnsupportedAddress);
    }
    void saysWhyACardCannotPlay() {
        QFETCH(QString, movie);
        QFETCH(int, problem);
        if (movie == QStringLiteral("REFUSED")) {
            // A port nobody listens on any more.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            movie = QStringLiteral("http://127.0.0.1:%1/card.swf").arg(closed.serverPort());
        }
        OpenCard(movie.toStdString());
        QVERIFY(SettledOn(PlayerState::CannotPlay));
        QCOMPARE(int(Player()->player().Problem()), problem);
        QVERIFY2(StateText().startsWith(QStringLiteral("无法播放：")), qPrintable(StateText()));
        QVERIFY(!StateText().contains(QStringLiteral("正在播放")));
        QCOMPARE(Dialog()->findChild<QLabel*>("flashMovie")->text(), movie);
    }

    void previewShowsThePageWithTheCardPlaying() {
        // A page that asks for something on the web: the preview never fetches it.
        QTcpServer web;
        QVERIFY(web.listen(QHostAddress::LocalHost));
        int asked = 0;
        connect(&web, &QTcpServer::newConnection, this, [&asked] { ++asked; });
        OpenCard("cards/square.swf");
        m_fixture->program->EnsureDesign().InsertGreeting(
            QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">")
                .arg(web.serverPort())
                .toStdString());
        m_fixture->program->EnsureDesign().SelectMusic(1);
        Dialog()->Refresh();
        QTest::mouseClick(Dialog()->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        PreviewWindow* preview = Dialog()->previewWindow();
        QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
        QVERIFY(QTest::qWaitFor([&] { return preview->card().State() != PlayerState::Loading; },
                                kPlayMs));
        QCOMPARE(preview->card().State(), PlayerState::Playing);
        QVERIFY(preview->pageShown());
        // The chosen music plays.
        QTRY_COMPARE_WITH_TIMEOUT(preview->music(), PreviewWindow::Music::Playing, 10000);
        // The page's own background shows, and the card moves within it.
        const QImage before = Picture(preview->pageWidget());
        QCOMPARE(before.pixelColor(4, 4), QColor(0, 0, 255));
        QTest::qWait(400);
        QVERIFY(Picture(preview->pageWidget()) != before);
        QCOMPARE(asked, 0);
        // The preview file is as before: no player, no <audio>, the card's address as written.
        const std::string page = m_fixture->folder.Read("temp.htm");
        QVERIFY(page.find("data=\"cards/square.swf\"") != std::string::npos);
        QVERIFY(page.find("src=\"music/tune.wav\"") != std::string::npos);
        QVERIFY(page.find("ruffle") == std::string::npos);
        QVERIFY(page.find("<audio") == std::string::npos);
    }

    void previewWithoutACardShowsThePageAlone() {
        m_window->ShowDesignDialog();
        QVERIFY(QTest::qWaitForWindowExposed(Dialog()));
        QTest::mouseClick(Dialog()->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        PreviewWindow* preview = Dialog()->previewWindow();
        QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY_WITH_TIMEOUT(preview->pageShown(), kPlayMs);
        QCOMPARE(preview->card().State(), PlayerState::NoMovie);
        QCOMPARE(preview->findChild<QLabel*>("previewState")->text(),
                 QStringLiteral("没有选择贺卡"));
        // The page's own background, and no player's error page over it.
        QTest::qWait(1000);
        QCOMPARE(Picture(preview->pageWidget()).pixelColor(4, 4), QColor(0, 0, 255));
    }

    void previewPlaysTheShippedTunes() {
        OpenCard("cards/square.swf");
        // The shipped tunes follow the test's own in the catalogue.
        for (int tune = 2; tune <= 5; ++tune) {
            m_fixture->program->EnsureDesign().SelectMusic(tune);
            Dialog()->Refresh();
            QTest::mouseClick(Dialog()->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
            PreviewWindow* preview = Dialog()->previewWindow();
            QVERIFY(preview);
            QVERIFY(QTest::qWaitFor(
                [&] { return preview->music() != PreviewWindow::Music::Loading; }, kPlayMs));
            QVERIFY2(preview->music() == PreviewWindow::Music::Playing,
                     qPrintable(preview->findChild<QLabel*>("previewState")->text()));
        }
    }
};

}  // namespace velmora::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::test::PlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "player_test.moc"
