#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/appdir.h"
#include "core/date.h"
#include "core/writeresult.h"
#include "design/cardmaker.h"

// Where the cards the user makes live, and what is kept of each: the movie in cards/mine/ under
// a name of safe ASCII characters, and beside it a folder of the same name holding what it was
// made from (the photos as scaled to the stage, and card.txt with the words and choices), so the
// card can be made again.
namespace velmora {

inline constexpr const char* kOwnCardFolder = "cards/mine";
inline constexpr const char* kOwnCardCategory = "我的贺卡";
// The movies the maker window plays while a card is being made, in turn: a new address makes
// the player load the new movie.
inline constexpr const char* kOwnCardPreviews[2] = {"tempcard1.swf", "tempcard2.swf"};
// A photo file is refused before it is decoded when it claims more pixels than this.
inline constexpr double kMaxPhotoPixels = 100e6;

// Reads a photo file upright (by its EXIF orientation), scaled and cropped to fill width x
// height. Nothing, and why in Chinese in `error`, for a file that is not an image, is damaged, or
// is too large to decode.
class PhotoReader {
  public:
    virtual ~PhotoReader() = default;
    virtual std::optional<CardPhoto> Read(const std::string& file, int width, int height,
                                          std::string& error) = 0;
};

// A sound file larger than this is not read (a three-minute MP3 is a few MiB).
inline constexpr uint64_t kMaxMusicFileBytes = 64u << 20;
// The music a card is made with, by the command line's choice: a number is that entry of the
// music catalogue (0 "无音乐", which gives no bytes), anything else a file: MP3, Ogg Vorbis or
// WAV, converted where a movie cannot stream it as it is (see CardMusicFrom). Nothing, and why in
// Chinese in `error`, for an entry or file that cannot be read.
std::optional<std::vector<uint8_t>> ReadCardMusic(const AppDir& dir, const std::string& choice,
                                                  std::string& error);

// The first free "cards/mine/card-yyyymmdd-N.swf" (neither it nor its folder there).
std::string NextOwnCardAddress(const AppDir& dir, const Date& today);
// The folder kept beside a card: its address without ".swf".
std::string OwnCardInputsFolder(std::string_view address);
// Whether an address is one of the user's own cards.
bool IsOwnCard(std::string_view address);

// card.txt: "key=value" lines in UTF-8, a backslash and a line break in a value written "\\" and
// "\n".
std::string FormatOwnCardText(const MadeCard& card);
// Reads it back into a card without photos; nothing for a file that is not one.
std::optional<MadeCard> ParseOwnCardText(std::string_view text);

// Writes the movie and what it was made from; on a failure nothing of it is left behind.
WriteResult WriteOwnCard(const AppDir& dir, const std::string& address, const MadeCard& card,
                         const std::vector<uint8_t>& movie);
// Removes a card's movie and its folder.
void RemoveOwnCard(const AppDir& dir, const std::string& address);

}  // namespace velmora
