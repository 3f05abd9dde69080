#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "swf/records.h"
#include "swf/shape.h"
#include "swf/sound.h"

namespace velmora::swf {

namespace tag {
inline constexpr uint16_t kEnd = 0;
inline constexpr uint16_t kShowFrame = 1;
inline constexpr uint16_t kSetBackgroundColor = 9;
inline constexpr uint16_t kDoAction = 12;
inline constexpr uint16_t kDefineSound = 14;
inline constexpr uint16_t kStartSound = 15;
inline constexpr uint16_t kSoundStreamBlock = 19;
inline constexpr uint16_t kDefineBitsJpeg2 = 21;
inline constexpr uint16_t kPlaceObject2 = 26;
inline constexpr uint16_t kRemoveObject2 = 28;
inline constexpr uint16_t kDefineShape3 = 32;
inline constexpr uint16_t kDefineBitsJpeg3 = 35;
inline constexpr uint16_t kDefineBitsLossless2 = 36;
inline constexpr uint16_t kDefineSprite = 39;
inline constexpr uint16_t kSoundStreamHead2 = 45;
inline constexpr uint16_t kFileAttributes = 69;
inline constexpr uint16_t kPlaceObject3 = 70;
inline constexpr uint16_t kSymbolClass = 76;
inline constexpr uint16_t kDoAbc = 82;
}  // namespace tag

// A PlaceObject2 (or, with a blend mode or bitmap caching, a PlaceObject3): a new character at a
// depth, or with `move` a change of what the depth shows.
struct Placement {
    uint16_t depth = 1;
    std::optional<uint16_t> character;
    std::optional<Matrix> matrix;
    std::optional<CxForm> cxform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<uint8_t> blendMode;  // 1 normal, 2 layer, 3 multiply, 4 screen ...
    bool cacheAsBitmap = false;
    bool move = false;
};

// What one depth shows in a frame.
struct ObjectState {
    uint16_t character = 0;
    Matrix matrix;
    CxForm cxform;
};

// A timeline: the control tags of a movie or a sprite, frame by frame.
class Timeline {
  public:
    void Place(const Placement& placement);
    void Remove(uint16_t depth);
    // Plays the sound `sound` (a DefineSound) unless it already plays.
    void StartSound(uint16_t sound);
    // An action on this frame: go on playing from frame `frame` (0 is the first).
    void GotoAndPlay(uint16_t frame);
    // ActionScript 2 bytecode run on this frame, as it is given (DoAction).
    void DoAction(std::span<const uint8_t> code);
    // Writes the MP3 stream's header; call before the first frame that carries a block.
    void SoundStreamHead(std::span<const Mp3Frame> frames, double fps);
    // The MP3 frames that play during SWF frame `frame`, as one block (nothing once they are
    // used up). `stream` is the MP3 stream SplitMp3 gave `frames` of.
    void SoundStreamBlock(std::span<const uint8_t> stream, std::span<const Mp3Frame> frames,
                          double fps, size_t frame);
    void ShowFrame();

    // Brings every depth to what `objects` (depth -> state) says, writing only what changed
    // since the last call: a placement for a depth new or changed, a removal for a depth left
    // out. ShowFrame is the caller's.
    void Update(const std::map<uint16_t, ObjectState>& objects);

    uint16_t frames() const { return m_frames; }

  protected:
    void Tag(uint16_t code, std::span<const uint8_t> body);
    std::vector<uint8_t> m_tags;

  private:
    uint16_t m_frames = 0;
    std::map<uint16_t, ObjectState> m_shown;
};

// The control tags of a DefineSprite.
class Sprite : public Timeline {
  public:
    std::vector<uint8_t> Body(uint16_t id) const;
};

// A movie: definitions and the main timeline, in the order they are made.
class Movie : public Timeline {
  public:
    // Stage size in pixels, frames a second, and the background; SWF version 10, no scripts.
    Movie(double width, double height, double fps, Rgba background, uint8_t version = 10);

    uint16_t DefineShape(const Shape& shape);
    uint16_t DefineSprite(const Sprite& sprite);
    // Straight (not premultiplied) RGBA rows, width * height * 4 bytes.
    uint16_t DefineBitsLossless2(int width, int height, std::span<const uint8_t> rgba);
    // A JPEG file's bytes as they are; with `alpha` (one byte a pixel) its transparency too.
    uint16_t DefineBitsJpeg2(std::span<const uint8_t> jpeg);
    uint16_t DefineBitsJpeg3(std::span<const uint8_t> jpeg, std::span<const uint8_t> alpha);
    // Mono 16-bit samples, stored as ADPCM.
    uint16_t DefineSoundAdpcm(std::span<const int16_t> samples, int rate);

    // ActionScript 3 bytecode (an ABC file) run on this frame, and the class of it the movie's
    // root is made as. The movie becomes an ActionScript 3 one, whose DoAction tags the player
    // does not run.
    void DoAbc(std::span<const uint8_t> abc, std::string_view documentClass);

    // The file: compressed (CWS) or not (FWS).
    std::vector<uint8_t> Bytes(bool compress = true) const;

  private:
    uint16_t NextId();
    Rect m_stage;
    double m_fps;
    uint8_t m_version;
    uint16_t m_nextId = 1;
    bool m_actionScript3 = false;
};

// zlib's format at its best compression, as CWS bodies and lossless bitmaps take it.
std::vector<uint8_t> Deflate(std::span<const uint8_t> data);

}  // namespace velmora::swf
