#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/animatedgif.h"

namespace velmora::test {

// A GIF as a viewer shows it: every frame composed over the ones before, as packed RGB.
struct DecodedGif {
    bool ok = false;
    int width = 0;
    int height = 0;
    bool loops = false;  // the NETSCAPE2.0 loop block is there
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> delaysCs;
};

DecodedGif DecodeGif(std::string_view bytes);

// How many frames differ from the frame before them.
size_t ChangingFrames(const DecodedGif& gif);

// A card-like frame: a soft gradient, a 20-pixel square at (squareX, 30), and a little speckle a
// player's anti-aliasing might leave (below what a viewer sees).
CardFrame CardLikeFrame(int squareX, int64_t atMs, int speckle = 0, int width = 120,
                        int height = 80);

}  // namespace velmora::test
