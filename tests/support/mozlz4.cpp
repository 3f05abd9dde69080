#include "support/mozlz4.h"

#include <lz4.h>

namespace velmora::test {

std::string MozLz4File(const std::string& json) {
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(json.size()))), '\0');
    const int size = LZ4_compress_default(json.data(), block.data(), static_cast<int>(json.size()),
                                          static_cast<int>(block.size()));
    block.resize(static_cast<size_t>(size > 0 ? size : 0));
    std::string file("mozLz40\0", 8);
    for (int i = 0; i < 4; ++i) file += static_cast<char>((json.size() >> (8 * i)) & 0xFF);
    return file + block;
}

}  // namespace velmora::test
