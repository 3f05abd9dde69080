#pragma once

#include <string>

namespace velmora::test {

// A Firefox session store file holding the JSON text: "mozLz40\0", the little-endian size and
// one LZ4 block.
std::string MozLz4File(const std::string& json);

}  // namespace velmora::test
