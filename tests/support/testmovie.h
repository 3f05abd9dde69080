#pragma once

#include <string>

namespace velmora::test {

// A small uncompressed Flash movie for player tests: a coloured square that crosses a stage of
// 320 x 240 pixels in `frames` frames at 12 frames a second, over and over, so two pictures a
// moment apart differ.
std::string MovingSquareMovie(int frames = 24);

// A tune for the preview's music: `seconds` of a 440 Hz tone as 8 kHz 16-bit mono WAV.
std::string ToneWave(int seconds = 3);

}  // namespace velmora::test
