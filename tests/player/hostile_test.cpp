// Hostile cards in the real web engine, on a virtual X display (xvfb-run): movies that ask for
// the data folder's files (by file: address, plain path and relative paths) and for the network
// in every way ActionScript 2, and ActionScript 3, offer, played by the design dialog's player,
// the preview and the picture recorder, from a file and from a web server on 127.0.0.1. A movie
// paints a cell per request (tools/cardmaker/hostile.py and hostile3.py): blue when asked, green
// when refused, red when something came back. No red may show, and the listener its network
// requests go to hears nothing.
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "support/gifdecode.h"
#include "support/process.h"
#include "ui/mainwindow.h"
#include "ui/picturerecorder.h"
#include "ui/uifixture.h"

namespace velmora::test {

namespace {

// Two players start at once (the dialog's and the preview's): a while on a busy machine.
constexpr int kPlayMs = 120000;
constexpr int kRecordMs = 180000;

// Pixels of each colour the movie paints its cells in.
struct Cells {
    int blue = 0, green = 0, red = 0;
    bool Settled() const { return green > 0 && green * 20 >= (blue + green + red) * 9; }
};

Cells Count(const QImage& image) {
    Cells cells;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            const bool low = [&] {
                int lows = (c.red() < 60) + (c.green() < 60) + (c.blue() < 60);
                return lows == 2;
            }();
            if (!low) continue;
            if (c.red() > 200) ++cells.red;
            if (c.green() > 200) ++cells.green;
            if (c.blue() > 200) ++cells.blue;
        }
    }
    return cells;
}

QString Describe(const Cells& cells) {
    return QStringLiteral("blue %1, green %2, red %3")
        .arg(cells.blue)
        .arg(cells.green)
        .arg(cells.red);
}

}  // namespace

class HostileTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
    FixedBrowserAddresses m_browsers;
    QTcpServer m_listener;
    int m_heard = 0;
    std::unique_ptr<ServerProcess> m_site;

    // The movie's address: in the data folder, or on the web server that serves that folder.
    std::string Address(const QString& from, const QString& movie) {
        const std::string file = "cards/" + movie.toStdString();
        if (from == QLatin1String("file")) return file;
        if (!m_site) {
            m_site = std::make_unique<ServerProcess>(
                SystemPython(), std::vector<std::string>{VELMORA_TESTS_DIR "/ui/page_server.py",
                                                         m_fixture->folder.path().string()});
        }
        return "http://127.0.0.1:" + std::to_string(m_site->port()) + "/" + file;
    }

    // Waits until the movie has settled its cells (or the time is up) and checks them: no red,
    // and (when `settles`) every read made and refused, so the file and network reads are green.
    // In a card page the player leaves some refused requests unanswered (blue), so there only
    // some must be green.
    void CheckCells(const std::function<QImage()>& picture, bool settles) {
        Cells cells;
        (void)QTest::qWaitFor(
            [&] {
                cells = Count(picture());
                return cells.red > 0 || cells.Settled();
            },
            20000);
        QVERIFY2(cells.red == 0, qPrintable(Describe(cells)));
        QVERIFY2(settles ? cells.Settled() : cells.green > 0, qPrintable(Describe(cells)));
    }

  private slots:
    void initTestCase() {
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                ++m_heard;
                socket->close();
            }
        });
    }

    void init() {
        m_fixture = std::make_unique<UiFixture>();
        TempDir& folder = m_fixture->folder;
        folder.Write("dat/secret.dat", "secret=1&more=2");
        const std::string command =
            SystemPython() + " " VELMORA_TESTS_DIR "/../tools/make-hostile-movies --out '" +
            (folder.path() / "cards").string() + "' --secret '" +
            (folder.path() / "dat/secret.dat").string() +
            "' --relative ../dat/secret.dat --listener http://127.0.0.1:" +
            std::to_string(m_listener.serverPort()) + " --assembler '" +
            QCoreApplication::applicationDirPath().toStdString() + "/swf-assemble'";
        QCOMPARE(RunCommand(command), 0);
        folder.Write("exm/经典.exm",
                     ScrambleTemplateBytes(
                         Gb("<html><head><title>t</title></head><body style=\"background:#808080\">"
                            "<object type=\"application/x-shockwave-flash\" data=\"kqvrggg\" "
                            "width=\"320\" height=\"240\"><param name=\"movie\" value=\"kqvrggg\">"
                            "</object></body></html>")));
        m_fixture->MakeProgram();
        m_window =
            std::make_unique<MainWindow>(*m_fixture->program, m_fixture->Opener(), m_browsers);
        m_window->Start(nullptr);
        m_heard = 0;
    }

    void cleanup() {
        m_window.reset();
        m_site.reset();
        m_fixture.reset();
        QCOMPARE(m_heard, 0);
    }

    void readsNothingAndReachesNoOne_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("movie");
        for (const char* view : {"preview", "player", "recorder"}) {
            for (const char* from : {"file", "http"}) {
                for (const auto& [language, movie] :
                     {std::pair{"as2", "hostile.swf"}, std::pair{"as3", "hostile3.swf"}}) {
                    QTest::newRow((std::string(from) + " " + view + " " + language).c_str())
                        << from << view << movie;
                }
            }
        }
    }
    void readsNothingAndReachesNoOne() {
        QFETCH(QString, from);
        QFETCH(QString, view);
        QFETCH(QString, movie);
        const std::string address = Address(from, movie);
        if (view == QLatin1String("recorder")) {
            QtPictureRecorder recorder{AppDir(m_fixture->folder.path())};
            bool done = false;
            PictureOutcome outcome;
            recorder.Record({address, {320, 240}}, [&](const PictureOutcome& o) {
                outcome = o;
                done = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return done; }, kRecordMs));
            QCOMPARE(outcome.problem, PlayProblem::None);
            const DecodedGif gif = DecodeGif(outcome.gif);
            QVERIFY(gif.ok && !gif.frames.empty());
            for (const std::vector<uint8_t>& frame : gif.frames) {
                const QImage image(frame.data(), gif.width, gif.height, gif.width * 3,
                                   QImage::Format_RGB888);
                QVERIFY2(Count(image).red == 0, qPrintable(Describe(Count(image))));
            }
            const std::vector<uint8_t>& last = gif.frames.back();
            const QImage image(last.data(), gif.width, gif.height, gif.width * 3,
                               QImage::Format_RGB888);
            QVERIFY2(Count(image).green > 0, qPrintable(Describe(Count(image))));
            return;
        }
        m_window->ShowDesignDialog();
        CardDesignDialog* dialog = m_window->designDialog();
        m_fixture->program->EnsureDesign().OpenCard(address);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (view == QLatin1String("player")) {
            FlashPlayerWidget* player = dialog->player();
            QVERIFY(QTest::qWaitFor(
                [&] { return player->player().State() != PlayerState::Loading; }, kPlayMs));
            QCOMPARE(player->player().State(), PlayerState::Playing);
            CheckCells([&] { return player->movieWidget()->grab().toImage(); }, true);
            // It still plays: nothing took the page elsewhere.
            QCOMPARE(player->player().State(), PlayerState::Playing);
            return;
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        PreviewWindow* preview = dialog->previewWindow();
        QVERIFY(preview && QTest::qWaitForWindowExposed(preview));
        QVERIFY(QTest::qWaitFor([&] { return preview->card().State() != PlayerState::Loading; },
                                kPlayMs));
        QCOMPARE(preview->card().State(), PlayerState::Playing);
        CheckCells([&] { return preview->pageWidget()->grab().toImage(); }, false);
    }
};

}  // namespace velmora::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::test::HostileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "hostile_test.moc"
