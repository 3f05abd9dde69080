#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Standard Base64 (RFC 4648 alphabet, "=" padding) of raw bytes, on one line.
std::string Base64EncodeBytes(std::string_view bytes);

// The AUTH LOGIN encoding of a user name or password: the Base64 of its UTF-8 bytes, which is
// what mail servers expect of names and passwords beyond ASCII.
std::string Base64Encode(std::string_view utf8);

}  // namespace velmora
