#pragma once

#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QStackedWidget>
#include <memory>

#include "core/appdir.h"
#include "design/flashplayer.h"
#include "platform/qt/qtmoviefetch.h"
#include "ui/cardplayerpart.h"

namespace velmora {

// The design dialog's Flash player (ShockwaveFlash1). The engine's FlashPlayer holds the address
// and whether it is started; this shows the movie playing, under it what the player is doing,
// and reports back to the engine whether the movie plays. The web view that plays it is made
// when the first card is started, not before. While a card loads, its recorded picture (when it
// has one) shows where the movie will play, so something of the card is there at once.
class FlashPlayerWidget : public QFrame {
    Q_OBJECT
  public:
    FlashPlayerWidget(FlashPlayer& player, const AppDir& dir, QWidget* parent);

    void SetMovie(const std::string& movie);
    const std::string& Movie() const { return m_player.Movie(); }
    void Play();
    void Stop();
    const FlashPlayer& player() const { return m_player; }

    // Shows the player's state again, and starts, pauses or resumes the movie to match it.
    void Refresh();

    // The web view, once a card has been played.
    QWidget* movieWidget() const { return m_view ? m_view->widget() : nullptr; }
    // The card's picture over the screen while the movie loads.
    QWidget* posterWidget() const { return m_poster; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The player's state changed through what the movie did (it plays, it cannot play).
    void stateChanged();

  private:
    void Fetched(uint64_t load, const QUrl& file, PlayProblem problem, const QString& detail);
    bool EnsureView(QString* error);
    void Report(uint64_t load, bool playing, PlayProblem problem = PlayProblem::None,
                const QString& detail = {});
    void StartFetch(uint64_t load);
    void ShowPoster(bool loading);
    void ReadStage(const std::string& path);
    void FitPoster();
    void DrawPoster();

    FlashPlayer& m_player;
    const AppDir& m_dir;
    QtMovieFetch m_fetch;
    MovieView* m_view = nullptr;
    uint64_t m_startedLoad = 0;      // the load last handed to the fetch
    uint64_t m_fetchAfterPaint = 0;  // the load whose fetch waits for the picture's paint
    uint64_t m_viewLoad = 0;         // the load the view holds
    bool m_viewPaused = false;
    QStackedWidget* m_screen;
    QWidget* m_info;
    QLabel* m_title;
    QLabel* m_movie;
    QLabel* m_state;
    QWidget* m_poster;      // black, as the player's bars
    QLabel* m_posterImage;  // where the stage will be
    // The picture the poster plays, read once per movie, and the stage it was recorded from.
    std::string m_posterMovie;
    QByteArray m_posterBytes;
    QSize m_posterSize;
    QSize m_stage;
    QSize m_posterShown;  // the whole picture's size on screen
    QBuffer m_posterBuffer;
    std::unique_ptr<QMovie> m_posterPlayer;
};

}  // namespace velmora
