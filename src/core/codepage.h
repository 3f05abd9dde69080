#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program keeps text as UTF-8 in memory. Files and the mail wire use the Chinese code page,
// read and written as GB18030: a superset of GBK that can hold every character a user types.
namespace velmora::codepage {

// A byte that does not decode is kept as the private-use code point kByteEscapeFirst + byte, so
// a line nobody changed is written back with the bytes it was read with.
inline constexpr unsigned kByteEscapeFirst = 0xF700;

// GB18030 bytes to UTF-8; undecodable bytes become escapes (above). Never throws.
std::string ToUtf8(std::string_view gb18030);

// Bytes in a named character set (any name or alias ICU knows: "UTF-8", "GBK", "Big5", "UTF-16"
// with its byte order mark) to UTF-8, undecodable bytes escaped as ToUtf8 escapes them, for
// files from other programs. Nothing for a name ICU does not know.
std::optional<std::string> ToUtf8From(std::string_view charset, std::string_view bytes);

// True when the UTF-8 text holds an escaped byte (one that did not decode).
bool HasUndecodableBytes(std::string_view utf8);

// UTF-8 to GB18030 bytes; an escape becomes its byte again. Malformed UTF-8 sequences become
// U+FFFD's encoding; never throws.
std::string FromUtf8(std::string_view utf8);
// The same, telling at once whether the text fits GBK (see FitsGbk).
std::string FromUtf8(std::string_view utf8, bool& fitsGbk);

// True when every character of the UTF-8 text is one byte in the code page (ASCII).
bool IsSingleByteText(std::string_view utf8);

// True when every character of the UTF-8 text is in GBK, the part of GB18030 that mail
// programs read as "gb2312"; text beyond it has to be labelled "GB18030".
bool FitsGbk(std::string_view utf8);

}  // namespace velmora::codepage
