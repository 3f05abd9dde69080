#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <array>
#include <deque>
#include <memory>
#include <thread>

#include "core/appdir.h"
#include "design/picturerecorder.h"
#include "platform/qt/qtmoviefetch.h"

class QWidget;

namespace velmora {

class MovieView;

// Records a card's picture with the card player: the movie plays, without a sound, in a web view
// of the card's size that is never put on the screen, a frame is grabbed at every step of the
// plan, and the frames are made a GIF on a thread of its own. One card at a time; the others
// wait their turn.
class QtPictureRecorder : public QObject, public PictureRecorder {
    Q_OBJECT
  public:
    explicit QtPictureRecorder(AppDir dir, QObject* parent = nullptr);
    ~QtPictureRecorder() override;

    void Record(const PictureRequest& request,
                std::function<void(const PictureOutcome&)> done) override;

    // How long a movie may take from its file to its first frame (Ruffle starts, compiles its
    // code and parses the movie) before it counts as not playing.
    void SetStartLimitMs(int milliseconds) { m_startLimitMs = milliseconds; }

  private:
    struct Job {
        PictureRequest request;
        std::function<void(const PictureOutcome&)> done;
    };

    void StartNext();
    void Fetched(const QUrl& file, PlayProblem problem, const QString& detail);
    // The recording plan for the movie, within what the request allows.
    void Plan(double frameRate, int frames);
    void Playing();
    void Grab();
    void Encode();
    void Encoded(PictureOutcome outcome);
    void Fail(PlayProblem problem, const QString& detail);
    void Finish(PictureOutcome outcome);
    void DropView();

    AppDir m_dir;
    std::deque<Job> m_jobs;  // the first is under way
    bool m_busy = false;
    QtMovieFetch m_fetch;
    std::unique_ptr<QWidget> m_stage;  // the unshown window the movie plays in
    MovieView* m_view = nullptr;
    QTimer m_startLimit;
    QTimer m_grabTimer;
    QElapsedTimer m_clock;   // from the first painted frame; before it, from the report
    bool m_painted = false;  // the view has shown the movie
    std::array<uint8_t, 3> m_emptyView{};  // the colour of the view before its page painted
    int m_startLimitMs = 60000;
    QUrl m_file;  // the movie being recorded, as fetched
    bool m_startedAgain = false;
    RecordingPlan m_plan;
    std::vector<CardFrame> m_frames;
    std::thread m_encoder;
};

}  // namespace velmora
