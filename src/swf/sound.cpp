/*
 * Encodes and decodes 4-bit ADPCM for SWF sounds and splits MP3 streams into layer III frames.
 * EncodeAdpcm and DecodeAdpcm share Step, so the encoder's predictor and step index follow what
 * the decoder computes. Both cut the samples into packets of kAdpcmPacket, each starting with an
 * exact 16-bit sample and a 6-bit step index. SplitMp3 skips a leading ID3v2 tag and walks the
 * bytes. At each offset it asks ReadHeader for a frame header, jumping by the frame's size when
 * one is found.
 */
#include "swf/sound.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "swf/bits.h"

namespace velmora::swf {

std::optional<uint8_t> SoundRateCode(int rate) {
    switch (rate) {
        // 5512 and 5513 both map to code 0, since the lowest rate is 44100 / 8 = 5512.5 Hz.
        case 5512:
        case 5513:
            return 0;
        case 11025:
            return 1;
        case 22050:
            return 2;
        case 44100:
            return 3;
        default:
            return std::nullopt;
    }
}

namespace {

constexpr std::array<int, 89> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};

// One decoder step: the next prediction and step index after `code`.
void Step(int& predictor, int& index, int code) {
    // The three magnitude bits add step, step/2 and step/4 to a base of step/8, and bit 3 makes
    // the change negative. Step 7 with code 7 gives 0 + 7 + 3 + 1 = 11.
    const int step = kSteps[static_cast<size_t>(index)];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor = std::clamp(code & 8 ? predictor - diff : predictor + diff, -32768, 32767);
    // The index falls by one for magnitudes 0 to 3 and rises by 2 to 8 for 4 to 7, clamped to the
    // table's 0..88.
    index = std::clamp(index + kIndexChange[static_cast<size_t>(code & 7)], 0, 88);
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples) {
    BitWriter out;
    // The decoder adds two to this field for the code width.
    out.UB(2, 2);  // four bits a code
    // The step index carries from one packet into the next.
    int index = 0;
    for (size_t start = 0; start < samples.size(); start += kAdpcmPacket) {
        int predictor = samples[start];
        // The clamp is kept in `index` itself, so the encoder goes on from the same value the
        // decoder reads.
        index = std::min(index, 63);  // a packet's first step index has six bits
        out.SB(16, predictor);
        out.UB(6, static_cast<uint64_t>(index));
        const size_t end = std::min(samples.size(), start + kAdpcmPacket);
        for (size_t i = start + 1; i < end; ++i) {
            int step = kSteps[static_cast<size_t>(index)];
            int diff = samples[i] - predictor;
            // Bit 3 holds the sign. The magnitude is then matched against step, step/2 and step/4
            // in turn, subtracting whatever fits. With step 7 and difference 12: 12 ≥ 7 sets 4
            // leaving 5, 5 ≥ 3 sets 2 leaving 2, 2 ≥ 1 sets 1, giving code 7.
            int code = diff < 0 ? 8 : 0;
            diff = diff < 0 ? -diff : diff;
            for (int bit : {4, 2, 1}) {
                if (diff >= step) {
                    code |= bit;
                    diff -= step;
                }
                step >>= 1;
            }
            // The prediction moves by what the decoder will reconstruct, not by the true
            // difference, so errors do not build up.
            Step(predictor, index, code);
            out.UB(4, static_cast<uint64_t>(code));
        }
    }
    return out.Take();
}

std::vector<int16_t> DecodeAdpcm(std::span<const uint8_t> data, size_t count) {
    size_t pos = 0;
    // Reads bits most significant first across bytes and throws once the data runs out.
    auto take = [&](int bits) {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++pos) {
            if (pos / 8 >= data.size()) throw std::invalid_argument("ADPCM data cut short");
            value = (value << 1) | ((data[pos / 8] >> (7 - pos % 8)) & 1);
        }
        return value;
    };
    const int codeBits = static_cast<int>(take(2)) + 2;
    if (codeBits != 4) throw std::invalid_argument("only 4-bit ADPCM is read");
    std::vector<int16_t> samples;
    samples.reserve(count);
    // Stops at exactly count samples, so bits left in the last byte are ignored.
    while (samples.size() < count) {
        // The cast sign-extends the 16 raw bits.
        int predictor = static_cast<int16_t>(take(16));
        int index = static_cast<int>(take(6));
        samples.push_back(static_cast<int16_t>(predictor));
        // A packet holds its header sample plus up to 4095 codes, and the last packet holds fewer
        // when count runs out.
        const size_t more = std::min(kAdpcmPacket - 1, count - samples.size());
        for (size_t i = 0; i < more; ++i) {
            Step(predictor, index, static_cast<int>(take(4)));
            samples.push_back(static_cast<int16_t>(predictor));
        }
    }
    return samples;
}

namespace {

// Kilobits a second by bitrate index, for MPEG-1 and for MPEG-2/2.5, layer III.
constexpr std::array<int, 15> kBitratesV1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                             112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kBitratesV2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                             64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> kRatesV1 = {44100, 48000, 32000};

// Gives nothing unless the eleven sync bits are set, the version isn't reserved, the layer is III,
// and the bitrate and rate indices are usable.
std::optional<Mp3Frame> ReadHeader(std::span<const uint8_t> s, size_t at) {
    if (at + 4 > s.size() || s[at] != 0xFF || (s[at + 1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (s[at + 1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (s[at + 1] >> 1) & 3;    // 1: layer III
    const int bitrateIndex = s[at + 2] >> 4;
    const int rateIndex = (s[at + 2] >> 2) & 3;
    const int padding = (s[at + 2] >> 1) & 1;
    // Version 1 and rate index 3 are reserved. Bitrate 0 (free format) gives no size to compute,
    // and 15 is invalid.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    const bool v1 = version == 3;
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates, so index 0 gives 44100, 22050 or
    // 11025.
    const int rate = kRatesV1[static_cast<size_t>(rateIndex)] / (v1 ? 1 : version == 2 ? 2 : 4);
    const int kbps = (v1 ? kBitratesV1 : kBitratesV2)[static_cast<size_t>(bitrateIndex)];
    const int samples = v1 ? 1152 : 576;
    Mp3Frame frame;
    frame.offset = at;
    // Frame bytes = samples / 8 × bitrate / rate, truncated, plus the padding byte. MPEG-1 at 128
    // kbps and 44100 Hz gives 144 × 128000 / 44100 = 417, or 418 padded.
    frame.size = static_cast<size_t>(samples / 8 * kbps * 1000 / rate + padding);
    frame.rate = rate;
    frame.samples = samples;
    // Channel mode 3 is mono, and the other modes have two channels.
    frame.stereo = (s[at + 3] >> 6) != 3;
    return frame;
}

}  // namespace

std::vector<Mp3Frame> SplitMp3(std::span<const uint8_t> stream) {
    size_t at = 0;
    if (stream.size() >= 10 && stream[0] == 'I' && stream[1] == 'D' && stream[2] == '3') {
        // The tag's size: four bytes of seven bits, after its ten-byte header (and a footer).
        size_t size = 0;
        // Each byte adds seven bits: 00 00 02 01 gives 2 × 128 + 1 = 257, so the scan starts at
        // 267, or at 277 when the footer flag is set.
        for (size_t i = 6; i < 10; ++i) size = (size << 7) | (stream[i] & 0x7F);
        at = 10 + size + ((stream[5] & 0x10) ? 10 : 0);
    }
    std::vector<Mp3Frame> frames;
    while (at + 4 <= stream.size()) {
        const std::optional<Mp3Frame> frame = ReadHeader(stream, at);
        // No usable header at this byte, so the scan moves on by one.
        if (!frame || frame->size < 4) {
            ++at;
            continue;
        }
        // A frame running past the end stops the scan, so a cut-short last frame is dropped.
        if (frame->offset + frame->size > stream.size()) break;
        // Frames of one stream keep one rate and channel count; a match of the sync bits
        // inside other data that claims another is no frame of it.
        if (!frames.empty() &&
            (frame->rate != frames.front().rate || frame->stereo != frames.front().stereo)) {
            ++at;
            continue;
        }
        frames.push_back(*frame);
        at += frame->size;
    }
    return frames;
}

}  // namespace velmora::swf
