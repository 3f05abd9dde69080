#pragma once

#include <array>
#include <string>

#include "platform/clock.h"
#include "platform/random.h"

namespace velmora {

struct MimeInput {
    std::string userName;    // as typed, untrimmed
    std::string mailDomain;
    std::string recipient;   // as cut from the recipients field, untrimmed
    std::string subject;
    std::string page;        // the rendered card page (UTF-8)
    LocalTime date;          // for the Date: header
};

// The message as it goes on the wire after DATA, in the code page, CR LF only, dot-stuffed,
// ending with the "." line. Sent in five writes: line 1; line 2; the rest of the header up to
// the preamble; the two parts and the closing delimiter; the "." line.
struct MimeMessage {
    std::array<std::string, 5> writes;
    std::string Bytes() const;
};

// 24 characters from "a..zA..Z1234567890_", one draw of the random source each.
std::string BoundaryToken(RandomSource& random);

MimeMessage BuildMimeMessage(const MimeInput& input, RandomSource& random);

}  // namespace velmora
