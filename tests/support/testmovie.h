#pragma once

#include <string>

namespace velmora::test {

// A small uncompressed Flash movie for player tests: a coloured square that crosses a stage of
// 320 x 240 pixels in `frames` frames at 12 frames a second, over and over, so two pictures a
// moment apart differ.
std::string MovingSquareMovie(int frames = 24);

}  // namespace velmora::test
