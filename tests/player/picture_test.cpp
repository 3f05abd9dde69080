// Recording a card's picture with the real web engine and Ruffle, on a virtual X display
// (xvfb-run): a shipped sample card, cards that cannot play, and the design dialog's 发送.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "support/gifdecode.h"
#include "support/testmovie.h"
#include "ui/mainwindow.h"
#include "ui/picturerecorder.h"
#include "ui/uifixture.h"

namespace velmora::test {

namespace {

// Ruffle starts, compiles its code and plays eight seconds: a while on a busy machine.
constexpr int kRecordMs = 180000;

struct Recorded {
    bool done = false;
    PictureOutcome outcome;
};

Recorded Record(QtPictureRecorder& recorder, const std::string& movie, PictureSize size) {
    Recorded recorded;
    recorder.Record({movie, size}, [&recorded](const PictureOutcome& outcome) {
        recorded.outcome = outcome;
        recorded.done = true;
    });
    if (!QTest::qWaitFor([&] { return recorded.done; }, kRecordMs)) qWarning("no outcome in time");
    return recorded;
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT

  private slots:
    void aShippedCardGivesFramesThatMove() {
        QtPictureRecorder recorder{AppDir(VELMORA_SEED_DIR)};
        const Recorded recorded = Record(recorder, "cards/xinchun.swf", {320, 240});
        QVERIFY(recorded.done);
        const PictureOutcome& outcome = recorded.outcome;
        QCOMPARE(outcome.problem, PlayProblem::None);
        QVERIFY(!outcome.gif.empty());
        QVERIFY(outcome.gif.size() <= kPictureSizeLimit);
        // At most twelve frames a second, for at most eight seconds.
        QVERIFY(outcome.framesRecorded >= 12);
        QVERIFY(outcome.framesRecorded <= 97);
        QVERIFY(outcome.recordingMs <= 8000);
        const DecodedGif gif = DecodeGif(outcome.gif);
        QVERIFY(gif.ok);
        // The first frame shows the movie, not the view before it was painted.
        QVERIFY(!FramesAreOneColour({CardFrame{gif.width, gif.height, gif.frames.front(), 0}}));
        QCOMPARE(gif.width, 320);
        QCOMPARE(gif.height, 240);
        QVERIFY(gif.loops);
        QVERIFY2(ChangingFrames(gif) >= gif.frames.size() / 2,
                 qPrintable(QStringLiteral("%1 of %2 frames change")
                                .arg(ChangingFrames(gif))
                                .arg(gif.frames.size())));
        // Not the player's dark stage: the card's own light paper fills the frame, edge to edge.
        const std::vector<uint8_t>& last = gif.frames.back();
        for (size_t corner : {size_t{0}, size_t{319}, size_t{239 * 320}, size_t{239 * 320 + 319}})
            QVERIFY2(last[corner * 3] > 150, qPrintable(QString::number(corner)));
    }

    void framesKeepTheMoviesClock() {
        TempDir folder;
        folder.Write("cards/square.swf", MovingSquareMovie(36));
        QtPictureRecorder recorder{AppDir(folder.path())};
        // A machine too busy to grab on time: the window's thread stalls half of every second.
        QTimer stalls;
        QObject::connect(&stalls, &QTimer::timeout, [] { QThread::msleep(500); });
        stalls.start(1000);
        const Recorded recorded = Record(recorder, "cards/square.swf", {160, 120});
        stalls.stop();
        QVERIFY(recorded.done);
        QCOMPARE(recorded.outcome.problem, PlayProblem::None);
        const DecodedGif gif = DecodeGif(recorded.outcome.gif);
        QVERIFY(gif.ok);
        QVERIFY(gif.delaysCs.size() > 2);
        // 12 frames a second: every delay is a whole number of steps of 1/12 s (a frame that did
        // not change gives its time to the one before), never the length of the stall.
        const double step = std::ceil(1000.0 / 12) / 10;
        for (size_t i = 0; i + 1 < gif.delaysCs.size(); ++i) {
            const double steps = std::round(gif.delaysCs[i] / step);
            QVERIFY2(
                steps >= 1 && std::abs(gif.delaysCs[i] - steps * step) <= 1.0,
                qPrintable(QStringLiteral("frame %1 stays %2 cs").arg(i).arg(gif.delaysCs[i])));
        }
    }

    void cardsThatCannotPlayGetNoPicture() {
        TempDir folder;
        folder.Write("cards/letter.swf", "<!DOCTYPE html><p>not a movie</p>");
        folder.Write("cards/cut.swf", MovingSquareMovie().substr(0, 40));
        // A whole movie that draws nothing: its stage is one colour from start to end.
        // Header, a 320 x 240 stage at 12 frames a second, one frame: a background colour and
        // nothing shown on it.
        std::string empty = std::string("FWS\x0a\0\0\0\0", 8) +
                            std::string("\x70\x00\x0c\x80\x00\x09\x60\x00\x00\x0c\x01\x00", 12) +
                            std::string("\x43\x02\x20\x60\xa0\x40\x00\x00\x00", 9);
        empty[4] = static_cast<char>(empty.size());
        folder.Write("cards/empty.swf", empty);
        QtPictureRecorder recorder{AppDir(folder.path())};
        const struct {
            const char* movie;
            PlayProblem problem;
        } cases[] = {
            {"cards/none.swf", PlayProblem::FileMissing},
            {"cards/letter.swf", PlayProblem::NotFlash},
            {"http://127.0.0.1:9/card.swf", PlayProblem::NoAnswer},
            {"cards/cut.swf", PlayProblem::Incomplete},
            {"cards/empty.swf", PlayProblem::Blank},
        };
        for (const auto& c : cases) {
            const Recorded recorded = Record(recorder, c.movie, {320, 240});
            QVERIFY2(recorded.done, c.movie);
            QCOMPARE(recorded.outcome.problem, c.problem);
            QVERIFY(recorded.outcome.gif.empty());
        }
    }

    void sendingFromTheDesignDialogRecordsThePicture() {
        UiFixture fixture;
        const auto movie = ReadFileBytes(std::string(VELMORA_SEED_DIR) + "/cards/xinchun.swf");
        QVERIFY(movie);
        fixture.folder.Write("cards/xinchun.swf", *movie);
        Program& program = fixture.MakeProgram();
        QtPictureRecorder recorder{AppDir(fixture.folder.path())};
        program.SetPictureRecorder(&recorder);
        FixedBrowserAddresses browsers;
        MainWindow window(program, fixture.Opener(), browsers);
        window.Start(nullptr);
        window.ShowDesignDialog();
        CardDesignDialog* dialog = window.designDialog();
        CardDesign& design = program.EnsureDesign();
        design.SetAddressEntry("wang@example.org");
        design.AddRecipient(program.prompter());
        design.OpenCard("cards/xinchun.swf");
        dialog->Refresh();
        auto* attach = dialog->findChild<QCheckBox*>("attachPictureBox");
        QVERIFY(attach);
        QVERIFY(attach->isChecked());
        QTest::mouseClick(dialog->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
        // Queued at once; the picture follows.
        QCOMPARE(program.list(ListId::Outbox).size(), size_t{3});
        QCOMPARE(program.status(), std::string(picturetext::kRecording));
        QVERIFY(program.RecordingPicture("cards/xinchun.swf"));
        QVERIFY(QTest::qWaitFor([&] { return !program.RecordingPicture("cards/xinchun.swf"); },
                                kRecordMs));
        const auto picture = program.pictures().Find("cards/xinchun.swf");
        QVERIFY2(picture, program.status().c_str());
        QCOMPARE(program.status(), std::string(picturetext::kRecorded));
        const DecodedGif gif = DecodeGif(*picture);
        // The style shows no size of its own: the classic card's.
        QCOMPARE(gif.width, 550);
        QCOMPARE(gif.height, 400);
        window.close();
    }
};

}  // namespace velmora::test

QTEST_MAIN(velmora::test::PictureTest)
#include "picture_test.moc"
