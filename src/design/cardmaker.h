#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swf/text.h"

namespace velmora {

// A card of the user's own: photos and words made into a Flash movie by the program's own SWF
// writer, with a theme's vector animation over the photos. The movie loops; the same inputs give
// the same bytes.

// The animation themes, each a different motion.
enum class CardTheme { Lanterns, Fireworks, Snow, Petals, Balloons, Hearts };

struct CardThemeInfo {
    CardTheme theme;
    const char* name;   // for the command line
    const char* label;  // for the window
};
const std::vector<CardThemeInfo>& CardThemes();
std::optional<CardTheme> CardThemeNamed(std::string_view name);

// A photo already scaled to the stage (the maker never holds a camera's full size): packed RGB
// rows.
struct CardPhoto {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct MadeCard {
    std::vector<CardPhoto> photos;  // shown in turn, each cross-fading into the next
    std::string title;              // UTF-8, one line
    std::string greeting;           // UTF-8; its line breaks are kept
    CardTheme theme = CardTheme::Lanterns;
    int seconds = 10;  // the movie's length, 5 to 20
    int width = 550;
    int height = 400;
    // MP3 the movie plays as streamed sound from its start, from the beginning again at each
    // loop (11025, 22050 or 44100 Hz); empty for none.
    std::vector<uint8_t> music;
};

inline constexpr int kMadeCardFps = 24;
inline constexpr size_t kMaxMadeCardPhotos = 6;
inline constexpr int kMinMadeCardSeconds = 5;
inline constexpr int kMaxMadeCardSeconds = 20;
inline constexpr size_t kMaxTitleCharacters = 20;
inline constexpr size_t kMaxGreetingCharacters = 200;

// Why a card cannot be made, in the words the window and velmora-cli show; empty when it can.
// `font` names the characters it lacks.
std::string CheckMadeCard(const MadeCard& card, const swf::GlyphFont& font);

// The movie (CWS). Throws std::invalid_argument for a card CheckMadeCard refuses.
std::vector<uint8_t> MakeCardMovie(const MadeCard& card, const swf::GlyphFont& font);

// The MP3 frames of `music` that play within `seconds`: what a card of that length keeps.
std::vector<uint8_t> Mp3Within(const std::vector<uint8_t>& music, int seconds);

// A photo's RGB pixels scaled and cropped to fill width x height, as JPEG of `quality`.
std::vector<uint8_t> EncodeJpeg(const CardPhoto& photo, int quality = 85);

}  // namespace velmora
