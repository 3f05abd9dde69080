#pragma once

#include <functional>
#include <string>

#include "design/animatedgif.h"
#include "design/flashplayer.h"
#include "mail/cardpicture.h"

namespace velmora {

// What recording a card's picture asks for: the card's address as the card carries it, and the
// size the style shows the card at.
struct PictureRequest {
    std::string movie;
    PictureSize size;
    // Never longer than this (and never longer than kMaxRecordingMs).
    int longestMs = kMaxRecordingMs;
};

// How a recording ended: the picture, or why the card could not be played.
struct PictureOutcome {
    std::string gif;  // empty when there is no picture
    PlayProblem problem = PlayProblem::None;
    std::string detail;
    // What it took: frames recorded, frames and palette kept, and the time spent.
    size_t framesRecorded = 0;
    CardPicture encoded;
    int64_t recordingMs = 0;  // from the first frame to the last
    int64_t encodingMs = 0;
};

// Plays a card where nobody sees it and records its picture (see EncodeCardPicture). The work
// is asynchronous: the window and the scheduler go on meanwhile, and `done` is called on the
// caller's thread once, later, for each request.
class PictureRecorder {
  public:
    virtual ~PictureRecorder() = default;
    virtual void Record(const PictureRequest& request,
                        std::function<void(const PictureOutcome&)> done) = 0;
};

}  // namespace velmora
