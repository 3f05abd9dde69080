#pragma once

#include <string>
#include <utility>

namespace velmora {

// The card design dialog's Flash player as the rest of the program sees it: a movie address
// that reads back exactly as written, and whether it plays. The window draws it.
class FlashPlayer {
  public:
    void SetMovie(std::string movie) { m_movie = std::move(movie); }
    const std::string& Movie() const { return m_movie; }
    void Play() { m_playing = true; }
    void Stop() { m_playing = false; }
    bool Playing() const { return m_playing; }

  private:
    std::string m_movie;
    bool m_playing = false;
};

}  // namespace velmora
