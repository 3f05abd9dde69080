#include "ui/picturerecorder.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

#include "ui/cardplayerpart.h"

namespace velmora {
namespace {

// The player page's background, which shows before the movie does.
constexpr std::array<uint8_t, 3> kPageBackground = {0x20, 0x28, 0x30};
// How long the recorder waits for the view to show the movie it was told plays.
constexpr int kPaintWaitMs = 3000;

// A grabbed image as a frame of its own size.
CardFrame FrameOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    CardFrame frame;
    frame.width = rgb.width();
    frame.height = rgb.height();
    const size_t row = static_cast<size_t>(frame.width) * 3;
    frame.rgb.resize(row * static_cast<size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(rgb.constScanLine(y), row, frame.rgb.data() + row * static_cast<size_t>(y));
    return frame;
}

}  // namespace

QtPictureRecorder::QtPictureRecorder(AppDir dir, QObject* parent)
    : QObject(parent), m_dir(std::move(dir)), m_fetch(this) {
    m_startLimit.setSingleShot(true);
    connect(&m_startLimit, &QTimer::timeout, this, [this] {
        // A player that missed its start on a busy machine gets one more chance.
        if (!m_startedAgain) {
            m_startedAgain = true;
            DropView();
            return Fetched(m_file, PlayProblem::None, {});
        }
        Fail(PlayProblem::PlayerFailed, QStringLiteral("播放器没有开始播放"));
    });
    m_grabTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_grabTimer, &QTimer::timeout, this, &QtPictureRecorder::Grab);
}

QtPictureRecorder::~QtPictureRecorder() {
    if (m_encoder.joinable()) m_encoder.join();
    m_view = nullptr;
    m_stage.reset();
}

void QtPictureRecorder::Record(const PictureRequest& request,
                               std::function<void(const PictureOutcome&)> done) {
    m_jobs.push_back({request, std::move(done)});
    // Always from the event loop: the caller hears of the outcome after it asked.
    if (!m_busy)
        QMetaObject::invokeMethod(this, &QtPictureRecorder::StartNext, Qt::QueuedConnection);
}

void QtPictureRecorder::StartNext() {
    if (m_busy || m_jobs.empty()) return;
    m_busy = true;
    m_startedAgain = false;
    m_frames.clear();
    m_fetch.Fetch(LocateMovie(m_jobs.front().request.movie, m_dir),
                  [this](const QUrl& file, PlayProblem problem, const QString& detail) {
                      Fetched(file, problem, detail);
                  });
}

void QtPictureRecorder::Fetched(const QUrl& file, PlayProblem problem, const QString& detail) {
    if (problem != PlayProblem::None) return Fail(problem, detail);
    m_file = file;
    QString error;
    CardPlayerPart* part = LoadCardPlayerPart(&error);
    if (!part) return Fail(PlayProblem::PlayerFailed, error);
    const PictureSize size = m_jobs.front().request.size;
    // A window of the card's size that is drawn but never shown: the movie plays in it at the
    // size the mail shows it, and nobody sees or hears it.
    m_stage = std::make_unique<QWidget>();
    m_stage->setAttribute(Qt::WA_DontShowOnScreen);
    m_stage->setFixedSize(size.width, size.height);
    m_view = part->NewMovieView(RuffleFolder(), m_stage.get());
    m_view->widget()->setGeometry(0, 0, size.width, size.height);
    m_view->SetRecording(true);
    m_view->SetListener({
        [this] { Playing(); },
        [this](const QString& words) { Fail(PlayProblem::PlayerFailed, words); },
        [this](double frameRate, int frames) { Plan(frameRate, frames); },
    });
    Plan(0, 0);
    m_stage->show();
    // What the view shows before anything is painted in it.
    m_emptyView =
        FrameColour(FrameOf(m_view->widget()->grab().toImage())).value_or(kPageBackground);
    m_view->Load(file);
    m_startLimit.start(m_startLimitMs);
}

void QtPictureRecorder::Plan(double frameRate, int frames) {
    m_plan = PlanRecording(frameRate, frames);
    m_plan.durationMs =
        std::max(m_plan.intervalMs, std::min(m_plan.durationMs, m_jobs.front().request.longestMs));
}

void QtPictureRecorder::Playing() {
    if (!m_busy || m_grabTimer.isActive()) return;
    m_startLimit.stop();
    m_painted = false;
    m_clock.start();
    Grab();
    m_grabTimer.start(m_plan.intervalMs);
}

void QtPictureRecorder::Grab() {
    if (!m_view) return;
    const QImage image = m_view->widget()->grab().toImage();
    CardFrame frame = FrameOf(image);
    // The player reports a frame shown before the view has it: until the view shows more than
    // what it showed empty (or the page's own background), there is nothing to record yet.
    if (!m_painted) {
        const auto flat = FrameColour(frame);
        const bool unpainted = flat && (*flat == m_emptyView || *flat == kPageBackground);
        if (unpainted && m_clock.elapsed() < kPaintWaitMs) return;
        m_painted = true;
        m_clock.start();
    }
    // The picture keeps the movie's own clock: the k-th frame stands at k steps of the movie's
    // rate, however late a busy machine grabbed it, so no frame is held longer than the movie
    // holds it.
    const int64_t at = static_cast<int64_t>(m_frames.size()) * m_plan.intervalMs;
    if (!m_frames.empty() && at >= m_plan.durationMs) return Encode();
    const PictureSize size = m_jobs.front().request.size;
    if (frame.width != size.width || frame.height != size.height) {
        frame = FrameOf(
            image.scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    frame.atMs = at;
    m_frames.push_back(std::move(frame));
    if (at + m_plan.intervalMs >= m_plan.durationMs) Encode();
}

void QtPictureRecorder::Encode() {
    m_grabTimer.stop();
    DropView();
    PictureOutcome outcome;
    outcome.framesRecorded = m_frames.size();
    outcome.recordingMs = m_frames.empty() ? 0 : m_frames.back().atMs;
    const int64_t endMs = std::max<int64_t>(m_plan.durationMs, outcome.recordingMs);
    if (m_encoder.joinable()) m_encoder.join();
    // Quantizing and compressing a hundred frames takes a while: not on the window's thread.
    m_encoder = std::thread([this, outcome, frames = std::move(m_frames), endMs]() mutable {
        const auto start = std::chrono::steady_clock::now();
        // A movie that showed nothing but one colour (a damaged one) gives no picture.
        if (FramesAreOneColour(frames)) {
            outcome.problem = PlayProblem::Blank;
        } else {
            outcome.encoded = EncodeCardPicture(frames, endMs, PictureBudget(endMs));
            outcome.gif = outcome.encoded.gif;
        }
        outcome.encodingMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { Encoded(std::move(outcome)); },
            Qt::QueuedConnection);
    });
    m_frames.clear();
}

void QtPictureRecorder::Encoded(PictureOutcome outcome) {
    if (m_encoder.joinable()) m_encoder.join();
    Finish(std::move(outcome));
}

void QtPictureRecorder::Fail(PlayProblem problem, const QString& detail) {
    if (!m_busy) return;
    m_startLimit.stop();
    m_grabTimer.stop();
    DropView();
    m_frames.clear();
    PictureOutcome outcome;
    outcome.problem = problem;
    outcome.detail = detail.toStdString();
    Finish(std::move(outcome));
}

void QtPictureRecorder::Finish(PictureOutcome outcome) {
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_busy = false;
    if (job.done) job.done(outcome);
    if (!m_jobs.empty())
        QMetaObject::invokeMethod(this, &QtPictureRecorder::StartNext, Qt::QueuedConnection);
}

void QtPictureRecorder::DropView() {
    m_view = nullptr;
    // Later: the view may be in the middle of telling us something.
    if (m_stage) m_stage.release()->deleteLater();
}

}  // namespace velmora
