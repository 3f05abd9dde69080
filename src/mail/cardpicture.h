#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// An animated picture of a card goes with the mail so that a mail client that plays no Flash
// shows the card moving. Styles mark where it goes, inside their <object>'s fallback content.
inline constexpr std::string_view kPictureMarker = "<!--card picture-->";

// Pictures are kept in the data folder, one per card address.
inline constexpr const char* kPictureFolder = "dat/pictures";
// A picture larger than this is not kept: a mail with it would be refused by many servers.
inline constexpr size_t kPictureSizeLimit = 1u << 20;

// The sides a picture may have, in pixels.
inline constexpr int kSmallestPictureSide = 16;
inline constexpr int kLargestPictureSide = 1200;

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a page shows its card at: the width and height in pixels of its first <object>, or
// of its first <embed> when it has no <object>. Nothing when the page gives no such numbers.
std::optional<PictureSize> CardMovieSize(std::string_view page);

// The size to record a card at for a page: CardMovieSize, kept within sensible bounds, or the
// classic card size 550 x 400 when the page does not say.
PictureSize PictureSizeForPage(std::string_view page);

// The size a GIF says it has (its logical screen); nothing for bytes that are not a GIF.
std::optional<PictureSize> GifSize(std::string_view gif);

// The file (relative to the data folder) that holds the picture of a card address: a hash of
// the address, so any address makes a plain file name.
std::string PicturePath(std::string_view address);
// Whether a file name in kPictureFolder is one PicturePath makes.
bool IsPictureFileName(std::string_view name);

// The page as the mail shows it with the picture: an <img> of "cid:" + contentId at the
// marker, or, in a page without the marker, just before its first </object>. Nothing when the
// page has neither: there is no card on it to stand in for.
std::optional<std::string> PageWithPicture(std::string_view page, std::string_view contentId,
                                           PictureSize size);

}  // namespace velmora
