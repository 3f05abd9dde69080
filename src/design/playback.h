#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/appdir.h"
#include "design/flashplayer.h"
#include "mail/cardpicture.h"

namespace velmora {

// Where the player finds a movie address.
struct MovieLocation {
    enum class Kind { None, File, Web, Unsupported } kind = Kind::None;
    // An absolute path (File) or the address as written (Web).
    std::string where;
};

// Web addresses (http, https) are fetched; "file:" addresses and absolute paths are files; an
// address without a scheme is a file in the data folder, so the shipped sample cards
// ("cards/xinnian.swf") play wherever the data folder is. A relative path may not climb out of
// the data folder. Blank and kNoCardMovie give None; any other scheme (javascript:, data:, ...)
// is Unsupported and is never handed to the page.
MovieLocation LocateMovie(std::string_view movie, const AppDir& dir);

// The player takes at most this much of a movie, and a web address that sends nothing for this
// long has not answered.
inline constexpr size_t kMovieSizeLimit = 64u << 20;
inline constexpr int kMovieFetchSeconds = 30;

// Whether bytes begin as a Flash movie does (FWS, CWS or ZWS and a version).
bool LooksLikeFlashMovie(std::string_view firstBytes);

// Whether a whole file is a Flash movie that can play: NotFlash, Incomplete when it is shorter
// than its header says (a compressed one is inflated to see), else None.
PlayProblem CheckMovieBytes(std::string_view bytes);

// How the first bytes of a Flash movie (FWS or CWS; its first KiB) size its stage, in pixels;
// nothing for other bytes, an LZMA movie, or a stage of no size or of an unlikely one.
std::optional<PictureSize> MovieStageSize(std::string_view firstBytes);

// Why the preview's music cannot play, in Chinese, from the page's report "CODE:WORDS" (the
// media error's code and the engine's words): "（格式不受支持：WORDS）".
std::string MediaErrorText(std::string_view report);

// The preview's copy of the card page: `head` (the player's scripts) right after <head>, and the
// chosen music as an <audio> element that plays in a loop before </body>. The mailed page never
// gets either.
std::string PreviewPlaybackCopy(std::string page, std::string_view head, std::string_view music);

}  // namespace velmora
