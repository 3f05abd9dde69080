#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mail/cardpicture.h"

namespace velmora {

// One picture of a playing card: packed RGB rows, and when it was taken, in milliseconds from
// the start of the recording.
struct CardFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes
    int64_t atMs = 0;
};

// How a card is recorded: a frame every intervalMs, for durationMs.
struct RecordingPlan {
    int intervalMs = 0;
    int durationMs = 0;
};
inline constexpr int kMaxPictureFramesPerSecond = 12;
inline constexpr int kMaxRecordingMs = 8000;

// At most 12 frames a second (the movie's own rate when it is lower), for the movie's length
// but no longer than 8 s. A movie of a single frame moves, if at all, in its clips, which have
// no length of their own: it gets the whole 8 s (frames that do not change cost nothing).
RecordingPlan PlanRecording(double movieFrameRate, int movieFrames);

// How the frames become a GIF: the size of the palette, every how many frames one is kept, or
// the first frame alone.
struct GifSettings {
    int colors = 256;
    size_t keepEvery = 1;
    bool firstFrameOnly = false;
};

// The frames (all of one size) as a GIF that loops for ever, each shown until the next one is
// taken and the last until endMs. One palette serves every frame; each image after the first
// holds only the rectangle that changed, its pixels that a viewer would not see change
// transparent. A frame with no such change is left out and its time given to the one before.
// Empty for no frames or frames of mixed sizes.
std::string EncodeAnimatedGif(const std::vector<CardFrame>& frames, int64_t endMs,
                              const GifSettings& settings);

struct CardPicture {
    std::string gif;       // empty when not even one frame fits the limit
    GifSettings settings;  // what it took to fit
    size_t frames = 0;     // frames in the GIF
};

// The bytes a picture of a recording this long may take: 96 KiB a second (a 5-second card under
// 500 KiB), at least 256 KiB, never over kPictureSizeLimit. Mail stays small for recipients
// whose quota counts every card.
size_t PictureBudget(int64_t lengthMs);

// What EncodeCardPicture tries, in order, until the picture fits.
std::span<const GifSettings> PictureLadder();

// A card's picture within `limit` bytes: every frame with full palettes when that fits, else
// fewer frames or smaller palettes, and the first frame alone only as the last resort.
CardPicture EncodeCardPicture(const std::vector<CardFrame>& frames, int64_t endMs,
                              size_t limit = kPictureSizeLimit);

// The one colour (R, G, B) of every pixel of a frame, if it holds no other; nothing for a frame
// without pixels.
std::optional<std::array<uint8_t, 3>> FrameColour(const CardFrame& frame);

// Whether every pixel of every frame is one colour (or there are no frames): a movie that drew
// nothing, whose picture would show the recipient an empty box.
bool FramesAreOneColour(const std::vector<CardFrame>& frames);

}  // namespace velmora
