// The Firefox session reader on any bytes: as a session store file, as the JSON inside one, and
// as a profiles.ini.
#include <lz4.h>

#include <string>

#include "fuzzcheck.h"
#include "harvest/firefoxsession.h"

using namespace velmora;

namespace {

// A session store file holding the bytes, as Firefox writes it.
std::string SessionFile(std::string_view content) {
    std::string file("mozLz40\0", 8);
    const auto size = static_cast<uint32_t>(content.size());
    for (int i = 0; i < 4; ++i) file += static_cast<char>((size >> (8 * i)) & 0xFF);
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(content.size()))),
                      '\0');
    const int written =
        LZ4_compress_default(content.data(), block.data(), static_cast<int>(content.size()),
                             static_cast<int>(block.size()));
    FUZZ_CHECK(written > 0 || content.empty());
    block.resize(static_cast<size_t>(std::max(written, 0)));
    return file + block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);

    // Any file: nothing, or no more than an LZ4 block of that size can hold.
    if (const auto decoded = DecodeMozLz4(bytes)) {
        FUZZ_CHECK(bytes.size() >= 12);
        FUZZ_CHECK(decoded->size() <= (bytes.size() - 12) * 255 + 16);
    }
    // A file Firefox would write decodes to exactly what it holds.
    if (!bytes.empty()) {
        const auto decoded = DecodeMozLz4(SessionFile(bytes));
        FUZZ_CHECK(decoded && *decoded == bytes);
    }

    // The addresses are strings of the text: never more bytes than it has.
    size_t addressBytes = 0;
    for (const std::string& address : SessionWindowAddresses(bytes)) addressBytes += address.size();
    FUZZ_CHECK(addressBytes <= bytes.size());

    const std::filesystem::path iniFolder = "/home/u/.mozilla/firefox";
    for (const std::filesystem::path& folder : ProfileFolders(bytes, iniFolder)) {
        FUZZ_CHECK(!folder.empty());
        FUZZ_CHECK(folder.string().size() <= bytes.size() + iniFolder.string().size() + 1);
    }
    return 0;
}
