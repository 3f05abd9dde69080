/*
 * Encodes bytes as standard padded Base64 by packing each three input bytes into a 24-bit group
 * and emitting four 6-bit alphabet indexes. Base64Encode hands its text to the byte encoder as it
 * is.
 */
#include "mail/base64.h"

namespace velmora {

std::string Base64EncodeBytes(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // (n + 2) / 3 * 4 is the exact padded length: 4 input bytes give 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto byteAt = [&](size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // A tail of one byte gives two characters and "=="; a tail of two gives three and "=".
        // "Ma" becomes "TWE=".
        const unsigned group = byteAt(i) << 16 | (rest == 2 ? byteAt(i + 1) << 8 : 0);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Encode(std::string_view utf8) { return Base64EncodeBytes(utf8); }

}  // namespace velmora
