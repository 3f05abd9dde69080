// The Chromium-family session reader on any bytes, as an SNSS session file.
#include <string>

#include "fuzzcheck.h"
#include "harvest/chromiumsession.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);
    const auto addresses = SnssWindowAddresses(bytes);
    if (!addresses) return 0;
    FUZZ_CHECK(bytes.starts_with("SNSS"));

    // Each address is a different navigation of the file: never more bytes than it has.
    size_t total = 0;
    for (const std::string& address : *addresses) {
        FUZZ_CHECK(!address.empty());
        total += address.size();
    }
    FUZZ_CHECK(total <= bytes.size());

    // What the file says is what its whole commands say: the log up to the last of them reads
    // the same, and so does that log with a command the browser was still writing.
    size_t end = 8;
    while (bytes.size() - end >= 2) {
        const size_t length = static_cast<unsigned char>(bytes[end]) |
                              static_cast<size_t>(static_cast<unsigned char>(bytes[end + 1])) << 8;
        if (length == 0 || length > bytes.size() - end - 2) break;
        end += 2 + length;
    }
    const std::string whole(bytes.substr(0, end));
    FUZZ_CHECK(SnssWindowAddresses(whole) == addresses);
    // 64 bytes announced, 4 there.
    const std::string cutShort = {'\x40', '\x00', '\x06', 'a', 'b', 'c'};
    FUZZ_CHECK(SnssWindowAddresses(whole + cutShort) == addresses);
    return 0;
}
