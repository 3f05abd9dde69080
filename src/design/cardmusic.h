#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Music for a card of one's own. A movie streams MP3 at 11025, 22050 or 44100 Hz; any other
// sound (Ogg Vorbis, WAV, MP3 at another rate) is decoded and encoded anew as such MP3, only as
// much of it as the longest card plays.
namespace velmora {

// Sound as 16-bit samples, channels interleaved.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

// The first `seconds` of a sound file, decoded; nothing, and why in Chinese in `error`, for
// bytes that are not such a file or are damaged. At most two channels are kept.
std::optional<Pcm> DecodeWav(std::string_view bytes, int seconds, std::string& error);
std::optional<Pcm> DecodeVorbis(std::string_view bytes, int seconds, std::string& error);
std::optional<Pcm> DecodeMp3(std::string_view bytes, int seconds, std::string& error);

// Constant-rate MP3 at the movie rate nearest below the sound's own (44100 from 32000 Hz up,
// 22050 from 16000, else 11025), without a header frame. The same samples give the same bytes.
std::vector<uint8_t> EncodeMp3(const Pcm& pcm);

// The music a card takes from a sound file's bytes: MP3 a movie streams as it is, anything else
// converted (its first `seconds`). Nothing, and why, for bytes that are no sound it reads.
std::optional<std::vector<uint8_t>> CardMusicFrom(std::string_view bytes, int seconds,
                                                  std::string& error);

}  // namespace velmora
