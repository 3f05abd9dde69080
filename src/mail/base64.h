#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Standard Base64 (RFC 4648 alphabet, "=" padding) of raw bytes, on one line.
std::string Base64EncodeBytes(std::string_view bytes);

// The AUTH LOGIN encoding of a text: each character is one byte of the code page. A character
// that takes two or more bytes in the code page (any non-ASCII character) cannot be encoded:
// the result is then nothing.
std::optional<std::string> Base64Encode(std::string_view utf8);

}  // namespace velmora
