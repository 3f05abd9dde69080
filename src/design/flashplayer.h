#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// What "设计贺卡" hands the player with no card selected: an address that loads nothing.
inline constexpr const char* kNoCardMovie = "' ";

// What the player is doing, as the dialog tells the user.
enum class PlayerState {
    NoMovie,     // no address, a blank one, or kNoCardMovie
    Stopped,     // an address, not started (or stopped)
    Loading,     // started, the movie is on its way
    Playing,     // the movie's first frame is up
    CannotPlay,  // started, and the movie could not be played (see PlayProblem)
};

// Why a movie cannot play.
enum class PlayProblem {
    None,
    UnsupportedAddress,  // neither a web address nor a file
    FileMissing,         // a file address whose file is not there
    NoAnswer,            // a web address that refused, failed or gave an error page
    NotFound,            // the server answered that it has no such file (404, 410)
    TimedOut,            // a web address that did not answer within the time limit
    TooLarge,            // more than the player takes
    NotFlash,            // the bytes are no Flash movie
    Incomplete,          // a Flash movie shorter than its header says
    RefusedRedirect,     // a web address sent the fetch where it may not go
    Blank,               // recorded, the movie showed one colour and nothing else
    PlayerFailed,        // the player itself gave up on it
};

// The card design dialog's Flash player (ShockwaveFlash1) as the rest of the program sees it:
// a movie address that reads back exactly as written, started or stopped, and an honest state.
// The window that draws it loads the movie and reports back whether it plays; each new address
// (and each start after a failure) is a new load with a number of its own, so a report about an
// earlier load changes nothing.
class FlashPlayer {
  public:
    void SetMovie(std::string movie);
    const std::string& Movie() const { return m_movie; }
    void Play();
    void Stop() { m_started = false; }
    // Whether playback was asked for (Play after the last Stop).
    bool Started() const { return m_started; }

    // The load the window is to show; changes with every new address and every retry.
    uint64_t Load() const { return m_load; }
    void ReportPlaying(uint64_t load);
    void ReportFailed(uint64_t load, PlayProblem problem, std::string detail = {});

    PlayerState State() const;
    PlayProblem Problem() const { return m_problem; }
    // What the window says under the movie, in Chinese.
    std::string StatusText() const;

  private:
    std::string m_movie;
    bool m_started = false;
    uint64_t m_load = 1;
    bool m_playing = false;
    PlayProblem m_problem = PlayProblem::None;
    std::string m_detail;
};

// Why a movie cannot play, in Chinese, with the detail (a server's or the player's words) added.
std::string PlayProblemText(PlayProblem problem, const std::string& detail = {});

}  // namespace velmora
