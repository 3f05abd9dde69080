/*
 * Builds two fixtures as strings. The movie goes through the program's swf::Movie writer: one
 * square shape is defined once, then in each frame it is placed at depth 1 at a new x before the
 * frame is shown. The WAV file is put together from swf::BitWriter's little-endian integers and
 * literal chunk tags.
 */
#include "support/testmovie.h"

#include <cstdint>
#include <vector>

#include "swf/bits.h"
#include "swf/movie.h"

namespace velmora::test {

std::string MovingSquareMovie(int frames) {
    constexpr double kWidth = 320, kHeight = 240, kSide = 80;
    swf::Movie movie(kWidth, kHeight, 12, swf::Rgba{0xff, 0xf0, 0xc0, 0xff});
    swf::Path square({0, 0});
    square.Line(kSide, 0).Line(kSide, kSide).Line(0, kSide).Line(0, 0);
    const uint16_t id =
        movie.DefineShape(swf::Shape().Add(square, swf::Rgba{0xc0, 0x10, 0x20, 0xff}));
    for (int frame = 0; frame < frames; ++frame) {
        // x steps evenly from 0 to 240. With 24 frames, frame 23 lands at 240 * 23 / 23 = 240.
        // With one frame the divisor is 1, so x stays at 0.
        const double x = (kWidth - kSide) * frame / (frames > 1 ? frames - 1 : 1);
        // Depth 1 holds the shape, and y is (240 - 80) / 2 = 80, which centres it vertically.
        movie.Update({{1, {id, swf::Matrix::Make(x, (kHeight - kSide) / 2), {}}}});
        movie.ShowFrame();
    }
    const std::vector<uint8_t> bytes = movie.Bytes(false);
    return std::string(bytes.begin(), bytes.end());
}

std::string ToneWave(int seconds) {
    constexpr uint32_t kRate = 8000;
    // Three seconds give 24000 samples of two bytes each.
    const uint32_t samples = kRate * static_cast<uint32_t>(seconds);
    swf::BitWriter out;
    auto u32 = [&out](uint32_t value) { out.U32(value); };
    // take moves the writer's bytes out, which lets literal tags such as "WAVEfmt " be spliced
    // between runs of integers.
    auto take = [&out] {
        const std::vector<uint8_t> bytes = out.Take();
        return std::string(bytes.begin(), bytes.end());
    };
    std::string riff = "RIFF";
    // The RIFF size is the 36 header bytes that follow it plus the data: 36 + 48000 for three
    // seconds.
    u32(36 + samples * 2);
    riff += take();
    riff += "WAVEfmt ";
    u32(16);
    out.U16(1);  // PCM
    out.U16(1);  // mono
    u32(kRate);
    // The byte rate is the sample rate times two bytes per mono sample. Block align 2 and 16 bits
    // per sample follow.
    u32(kRate * 2);
    out.U16(2);
    out.U16(16);
    riff += take() + "data";
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // A square wave is enough for a player to have something to play.
        out.U16(static_cast<uint16_t>((i * 440 * 2 / kRate) % 2 ? 8000 : -8000));
    }
    return riff + take();
}

}  // namespace velmora::test
