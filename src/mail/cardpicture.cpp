/*
 * Supports sending an animated card picture with a page. CardMovieSize reads width and height from
 * the first <object> or <embed> tag of an ASCII-folded copy of the page, and PictureSizeForPage
 * clamps them or falls back to 550 x 400. GifSize reads the dimensions a GIF header states.
 * PicturePath names a picture file from the SHA-256 of the trimmed card address, and
 * IsPictureFileName accepts exactly the names it produces. PageWithPicture inserts an <img> naming
 * a cid: content id at the marker, or before the first </object>.
 */
#include "mail/cardpicture.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "core/text.h"

namespace velmora {
namespace {

constexpr PictureSize kClassicCardSize{550, 400};
constexpr std::string_view kPictureSuffix = ".gif";
// Hex digits of the hash in a picture's file name.
constexpr size_t kHashDigits = 32;

// Position of the first "<name" (any letter case) that starts a tag of that name.
size_t FindTag(std::string_view lowerPage, std::string_view name) {
    // A match must be followed by whitespace, '>' or '/', so "<objects" is skipped. A name at the
    // very end of the page ends the search with nothing found.
    const std::string open = "<" + std::string(name);
    for (size_t at = lowerPage.find(open); at != std::string_view::npos;
         at = lowerPage.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after >= lowerPage.size()) return std::string_view::npos;
        const char next = lowerPage[after];
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' ||
            next == '/')
            return at;
    }
    return std::string_view::npos;
}

// A whole number of pixels given to an attribute of a tag ("550", "550px", '550'); nothing
// for a percentage or anything else.
std::optional<int> PixelAttribute(std::string_view lowerTag, std::string_view name) {
    for (size_t at = lowerTag.find(name); at != std::string_view::npos;
         at = lowerTag.find(name, at + 1)) {
        // The name must start the tag text or follow whitespace, so "data-width" does not count.
        const char before = at == 0 ? ' ' : lowerTag[at - 1];
        if (!(before == ' ' || before == '\t' || before == '\r' || before == '\n')) continue;
        size_t i = at + name.size();
        while (i < lowerTag.size() && lowerTag[i] == ' ') ++i;
        if (i >= lowerTag.size() || lowerTag[i] != '=') continue;
        ++i;
        while (i < lowerTag.size() && lowerTag[i] == ' ') ++i;
        // One opening quote of either kind is skipped; the closing quote is never read.
        if (i < lowerTag.size() && (lowerTag[i] == '"' || lowerTag[i] == '\'')) ++i;
        int value = 0;
        const char* first = lowerTag.data() + i;
        const char* last = lowerTag.data() + lowerTag.size();
        // from_chars reads only the leading digits, so "550px" gives 550 and stops at 'p'.
        const auto [end, error] = std::from_chars(first, last, value);
        // The first qualifying occurrence decides. A non-number, zero or negative value yields
        // nothing, and no later occurrence is tried.
        if (error != std::errc() || end == first || value <= 0) return std::nullopt;
        // "50%" is a percentage and is rejected.
        if (end < last && *end == '%') return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::string Hex(const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Each byte becomes two lower-case hex digits, high nibble first.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

std::optional<PictureSize> CardMovieSize(std::string_view page) {
    const std::string lower = FoldAsciiCase(page);
    size_t at = FindTag(lower, "object");
    if (at == std::string::npos) at = FindTag(lower, "embed");
    if (at == std::string::npos) return std::nullopt;
    // The tag runs from its '<' up to, but not including, the first '>' after it, or to the end of
    // the page.
    const size_t end = lower.find('>', at);
    const std::string_view tag =
        std::string_view(lower).substr(at, end == std::string::npos ? std::string::npos : end - at);
    const auto width = PixelAttribute(tag, "width");
    const auto height = PixelAttribute(tag, "height");
    // Both sides must be given; one alone yields nothing.
    if (!width || !height) return std::nullopt;
    return PictureSize{*width, *height};
}

PictureSize PictureSizeForPage(std::string_view page) {
    const auto size = CardMovieSize(page);
    if (!size) return kClassicCardSize;
    // Each side is clamped on its own: 2000 x 10 becomes 1200 x 16.
    return {std::clamp(size->width, kSmallestPictureSide, kLargestPictureSide),
            std::clamp(size->height, kSmallestPictureSide, kLargestPictureSide)};
}

std::optional<PictureSize> GifSize(std::string_view gif) {
    // At least 10 bytes are needed: the 6-byte signature plus two 16-bit sides.
    if (gif.size() < 10 || (gif.substr(0, 6) != "GIF89a" && gif.substr(0, 6) != "GIF87a"))
        return std::nullopt;
    const auto byte = [&](size_t i) {
        return static_cast<int>(static_cast<unsigned char>(gif[i]));
    };
    // The sides are little-endian 16-bit values: bytes 26 02 give 0x0226 = 550.
    return PictureSize{byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
}

std::string PicturePath(std::string_view address) {
    // Trimmed first, so an address with stray surrounding spaces maps to the same file.
    const std::string key = TrimSpaces(address);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Fetched once: looking the digest up again for every card costs more than the hashing.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_Digest(key.data(), key.size(), digest.data(), &length, sha256 ? sha256 : EVP_sha256(),
               nullptr);
    // At most the first 16 digest bytes are kept, giving 32 hex digits: "dat/pictures/", then the
    // digits, then ".gif".
    return std::string(kPictureFolder) + "/" +
           Hex(digest.data(), std::min<size_t>(length, kHashDigits / 2)) +
           std::string(kPictureSuffix);
}

bool IsPictureFileName(std::string_view name) {
    if (name.size() != kHashDigits + kPictureSuffix.size()) return false;
    if (!EqualsIgnoringAsciiCase(name.substr(kHashDigits), kPictureSuffix)) return false;
    // Only lower-case hex digits pass, matching what Hex writes; the suffix may be in any case.
    return std::all_of(name.begin(), name.begin() + kHashDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> PageWithPicture(std::string_view page, std::string_view contentId,
                                           PictureSize size) {
    size_t at = page.find(kPictureMarker);
    // When the marker is present, its bytes are replaced. Without it, replaced is 0 and the image
    // is inserted before "</object" instead.
    size_t replaced = kPictureMarker.size();
    if (at == std::string_view::npos) {
        // Searched in a folded copy so "</OBJECT" is found too; the offset is then used on the
        // original page.
        at = FoldAsciiCase(page).find("</object");
        replaced = 0;
    }
    if (at == std::string_view::npos) return std::nullopt;
    const std::string image = "<img src=\"cid:" + std::string(contentId) + "\" width=\"" +
                              std::to_string(size.width) + "\" height=\"" +
                              std::to_string(size.height) +
                              "\" alt=\"贺卡动画\" border=\"0\" style=\"display:block; margin:0 "
                              "auto; border:0;\">";
    std::string result(page);
    // Only the first marker, or the first </object, is touched.
    result.replace(at, replaced, image);
    return result;
}

}  // namespace velmora
