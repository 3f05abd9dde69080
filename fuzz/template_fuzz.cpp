// Style templates: any bytes read as an exm/ file, and readable text packed and read again.
#include <string>

#include "core/codepage.h"
#include "fuzzcheck.h"
#include "mail/cardtemplate.h"

using namespace velmora;

namespace {

// What reading promises for any file.
void CheckRead(std::string_view scrambled) {
    const std::string text = ReadTemplateText(scrambled);
    FUZZ_CHECK(fuzz::IsUtf8(text));
    FUZZ_CHECK(text.find(kTemplateKey) == std::string::npos);
    FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
    // An undecodable byte becomes one three-byte character; nothing grows more.
    FUZZ_CHECK(text.size() <= 3 * scrambled.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The corpus holds readable code page bytes, as a style writer has them before packing.
    const std::string_view plain = fuzz::Bytes(data, size);
    const std::string scrambled = ScrambleTemplateBytes(plain);
    FUZZ_CHECK(scrambled.size() == plain.size());
    FUZZ_CHECK(ScrambleTemplateBytes(scrambled) == plain);
    CheckRead(scrambled);
    // The same bytes taken as a file that is already scrambled.
    CheckRead(plain);
    // What is read is written back as the bytes it was read from, but for the key and the
    // spaces at the ends.
    {
        std::string unscrambled = ScrambleTemplateBytes(scrambled);
        std::erase(unscrambled, kTemplateKey);
        const size_t first = unscrambled.find_first_not_of(' ');
        unscrambled =
            first == std::string::npos
                ? std::string()
                : unscrambled.substr(first, unscrambled.find_last_not_of(' ') + 1 - first);
        FUZZ_CHECK(codepage::FromUtf8(ReadTemplateText(scrambled)) == unscrambled);
    }

    // UTF-8 text without the key and without spaces at its ends is read back exactly as written.
    if (fuzz::IsTypedUtf8(plain) && plain.find(kTemplateKey) == std::string_view::npos &&
        (plain.empty() || (plain.front() != ' ' && plain.back() != ' '))) {
        const std::string packed = ScrambleTemplateBytes(codepage::FromUtf8(plain));
        FUZZ_CHECK(ReadTemplateText(packed) == plain);
    }
    return 0;
}
