#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::swf {

// The rates a SWF sound may have, as its two-bit rate field: 5512, 11025, 22050, 44100 Hz.
std::optional<uint8_t> SoundRateCode(int rate);

// Samples per ADPCM packet: each packet starts over from an exact sample.
inline constexpr size_t kAdpcmPacket = 4096;

// Mono 16-bit samples as 4-bit ADPCM (the bits of a DefineSound's data). The encoder runs the
// decoder's own steps on each code it picks, so its prediction never drifts from what a player
// decodes.
std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples);
// What a player makes of EncodeAdpcm's bytes: `count` mono samples.
std::vector<int16_t> DecodeAdpcm(std::span<const uint8_t> data, size_t count);

// One MPEG audio layer III frame of a stream.
struct Mp3Frame {
    size_t offset = 0;  // in the stream's bytes
    size_t size = 0;
    int rate = 0;     // samples a second
    int samples = 0;  // per channel: 1152 (MPEG-1) or 576
    bool stereo = false;
};

// The layer III frames of an MP3 stream, in order: an ID3v2 tag at the start and anything between
// frames that is no frame header is skipped, as is a last frame cut short. Empty when there is
// none.
std::vector<Mp3Frame> SplitMp3(std::span<const uint8_t> stream);

}  // namespace velmora::swf
