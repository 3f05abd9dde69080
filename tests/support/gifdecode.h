#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace velmora::test
