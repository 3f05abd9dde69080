#pragma once

#include <array>
#include <string>

#include "platform/clock.h"
#include "platform/random.h"

namespace velmora {

struct MimeInput {
    std::string userName;  // as typed, untrimmed
    std::string mailDomain;
    std::string recipient;  // as cut from the recipients field, untrimmed
    std::string subject;
    std::string page;  // the rendered card page (UTF-8)
    LocalTime date;    // for the Date: header
    // Makes the Message-ID unique: the sender's time, process and a seeded random part.
    std::string uniqueId;
    // An animated picture of the card (GIF), or empty.
    std::string picture;
    // The card as plain text (UTF-8, see CardText), for the text/plain part.
    std::string text;
    // The transport takes 8-bit text (the server offers 8BITMIME): a part that is not plain
    // ASCII goes as it is, declared "8bit"; without it such a part goes in base64.
    bool eightBit = true;
    // The addresses of From: and To: go in UTF-8 (the server takes SMTPUTF8), else in the code
    // page.
    bool utf8Addresses = false;
};

// A text that no other message gets: the time, this process and a seeded random number.
std::string UniqueMessageToken(const LocalTime& now);

// The message as it goes on the wire after DATA, in the code page, CR LF only, dot-stuffed,
// ending with the "." line, no line over 998 bytes. Besides the card's own header lines it has
// Date: and Message-ID: after Subject:, a subject that is not plain ASCII as encoded words, and
// each text part's charset (a <meta> charset of the page names it too) and transfer encoding:
// 7bit for plain ASCII, 8bit where the transport takes it, else base64, and base64 for a part
// with a line too long for the transport.
// Sent in five writes: line 1; line 2; the rest of the header up to the preamble; the two parts
// and the closing delimiter; the "." line.
// With a picture of the card, and a place for it in the page (see PageWithPicture), the message
// is multipart/related: the two parts as before, in a multipart/alternative of their own, the
// page showing the picture through its Content-ID, then the picture as an image/gif part in
// base64. Without one the message is the same, byte for byte, as it always was.
struct MimeMessage {
    std::array<std::string, 5> writes;
    // A part goes as 8-bit text: MAIL FROM says BODY=8BITMIME.
    bool eightBit = false;
    std::string Bytes() const;
    // The message's size as SIZE= gives it: every byte before the final "." line.
    size_t Size() const;
};

// The page with the charset a <meta> tag of it names (charset=..., or <meta charset=...>) set
// to `charset`.
std::string WithMetaCharset(std::string_view page, std::string_view charset);

// "Thu, 5 Mar 2026 09:30:00 +0800": the local time with its offset, for the Date: header.
std::string FormatMailDate(const LocalTime& time);

// 24 characters from "a..zA..Z1234567890_", one draw of the random source each.
std::string BoundaryToken(RandomSource& random);

MimeMessage BuildMimeMessage(const MimeInput& input, RandomSource& random);

}  // namespace velmora
