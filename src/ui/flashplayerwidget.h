#pragma once

#include <QFrame>
#include <QLabel>

#include "design/flashplayer.h"

namespace velmora {

// The design dialog's Flash player (ShockwaveFlash1). For now it shows the movie's address and
// whether it plays; the engine's FlashPlayer holds both.
class FlashPlayerWidget : public QFrame {
    Q_OBJECT
  public:
    FlashPlayerWidget(FlashPlayer& player, QWidget* parent);

    void SetMovie(const std::string& movie);
    const std::string& Movie() const { return m_player.Movie(); }
    void Play();
    void Stop();
    bool Playing() const { return m_player.Playing(); }

    // Shows the player's state again.
    void Refresh();

  private:
    FlashPlayer& m_player;
    QLabel* m_title;
    QLabel* m_movie;
    QLabel* m_state;
};

}  // namespace velmora
