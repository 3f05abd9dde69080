/*
 * Keeps the cards a user makes. Each card is a movie file under kOwnCardFolder plus a same-named
 * folder without .swf that holds its inputs: JPEG photos, the trimmed MP3 and card.txt.
 * NextOwnCardAddress picks a free address, and WriteOwnCard writes the inputs, then the movie,
 * removing everything on failure. FormatOwnCardText and ParseOwnCardText carry the settings as
 * key=value lines, with Escape and Unescape keeping title and greeting on one line each.
 */
#include "design/owncards.h"

#include <filesystem>

#include "core/listfiles.h"
#include "core/text.h"
#include "design/cardmusic.h"
#include "mail/cardtemplate.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".swf";

// A backslash is doubled, a newline becomes backslash-n, and carriage returns are dropped, so a
// CRLF greeting comes back with LF line breaks only.
std::string Escape(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// Backslash-n gives a newline, and a backslash before any other character gives that character. A
// lone backslash at the end is kept as it is.
std::string Unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            out += value[i + 1] == 'n' ? '\n' : value[i + 1];
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

const char* ThemeName(CardTheme theme) {
    for (const CardThemeInfo& info : CardThemes())
        if (info.theme == theme) return info.name;
    // A theme missing from the list is written as the first listed theme's name.
    return CardThemes().front().name;
}

}  // namespace

// Music is converted for kMaxMadeCardSeconds, so any card length chosen later has enough;
// WriteOwnCard cuts it to the card's own length with Mp3Within.
std::optional<std::vector<uint8_t>> ReadCardMusic(const AppDir& dir, const std::string& choice,
                                                  std::string& error) {
    std::optional<std::string> bytes;
    // A choice that parses as a whole number from 0 to 9999 is a catalogue index, and anything
    // else is a file path, so a file named 3 is read as index 3.
    if (const auto index = ParseWholeNumber(choice, 0, 9999)) {
        const Catalogue music = LoadCatalogue(dir, kMusicCatalogue);
        // 0 is none, whether the catalogue names it or not.
        if (*index == 0) return std::vector<uint8_t>();
        if (static_cast<size_t>(*index) >= music.values.size()) {
            error = "音乐目录中没有第" + choice + "首";
            return std::nullopt;
        }
        const std::string& file = music.values[static_cast<size_t>(*index)];
        // A blank catalogue entry means no music, like index 0.
        if (IsBlank(file)) return std::vector<uint8_t>();
        bytes = dir.ReadBytes(TrimSpaces(file));
        if (!bytes) {
            error = "无法读取音乐文件：" + file;
            return std::nullopt;
        }
    } else {
        bytes = ReadFileBytes(choice, kMaxMusicFileBytes);
        if (!bytes) {
            error = "无法读取音乐文件（或者它大于64 MB）：" + fs::path(choice).filename().string();
            return std::nullopt;
        }
    }
    // As much as the longest card plays, as MP3 a movie streams.
    return CardMusicFrom(*bytes, kMaxMadeCardSeconds, error);
}

std::string NextOwnCardAddress(const AppDir& dir, const Date& today) {
    std::string day = FormatDate(today);
    std::erase(day, '/');
    // Counts up from 1 until neither the movie nor its inputs folder exists. If card-DAY-1.swf is
    // taken, the result ends in -2.swf. Slashes are removed from the formatted date so it stays
    // one path component.
    for (int n = 1;; ++n) {
        const std::string stem =
            std::string(kOwnCardFolder) + "/card-" + day + "-" + std::to_string(n);
        if (!dir.Exists(stem + std::string(kSuffix)) && !dir.Exists(stem)) return stem + ".swf";
    }
}

std::string OwnCardInputsFolder(std::string_view address) {
    // Only a trailing .swf is cut, and only when something comes before it; any other address is
    // returned unchanged.
    if (address.size() > kSuffix.size() &&
        address.substr(address.size() - kSuffix.size()) == kSuffix)
        address.remove_suffix(kSuffix.size());
    return std::string(address);
}

bool IsOwnCard(std::string_view address) {
    const std::string prefix = std::string(kOwnCardFolder) + "/";
    // A ".." anywhere, even inside a name, rejects the address.
    return address.substr(0, prefix.size()) == prefix &&
           address.find("..") == std::string_view::npos;
}

// The photo count is written but not read back by ParseOwnCardText, and music does not appear in
// the text at all.
std::string FormatOwnCardText(const MadeCard& card) {
    return "title=" + Escape(card.title) + "\ngreeting=" + Escape(card.greeting) +
           "\ntheme=" + ThemeName(card.theme) + "\nseconds=" + std::to_string(card.seconds) +
           "\nsize=" + std::to_string(card.width) + "x" + std::to_string(card.height) +
           "\nphotos=" + std::to_string(card.photos.size()) + "\n";
}

std::optional<MadeCard> ParseOwnCardText(std::string_view text) {
    MadeCard card;
    bool sawTheme = false;
    for (const std::string& whole : ParseListText(text)) {
        const std::string_view line = whole;
        const size_t equals = line.find('=');
        // Lines without '=' and unknown keys such as photos are skipped; a repeated key takes its
        // last value.
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "title") {
            card.title = Unescape(value);
        } else if (key == "greeting") {
            card.greeting = Unescape(value);
        } else if (key == "theme") {
            const auto theme = CardThemeNamed(value);
            if (!theme) return std::nullopt;
            card.theme = *theme;
            sawTheme = true;
        } else if (key == "seconds") {
            // Accepts 1 to 60, wider than the 5 to 20 that CheckMadeCard takes.
            const auto seconds = ParseWholeNumber(value, 1, 60);
            if (!seconds) return std::nullopt;
            card.seconds = static_cast<int>(*seconds);
        } else if (key == "size") {
            const size_t x = value.find('x');
            if (x == std::string_view::npos) return std::nullopt;
            const auto width = ParseWholeNumber(value.substr(0, x), 1, 10000);
            const auto height = ParseWholeNumber(value.substr(x + 1), 1, 10000);
            if (!width || !height) return std::nullopt;
            card.width = static_cast<int>(*width);
            card.height = static_cast<int>(*height);
        }
    }
    // The theme is the one required key; title, greeting, seconds and size fall back to MadeCard's
    // defaults.
    if (!sawTheme) return std::nullopt;
    return card;
}

WriteResult WriteOwnCard(const AppDir& dir, const std::string& address, const MadeCard& card,
                         const std::vector<uint8_t>& movie) {
    const std::string folder = OwnCardInputsFolder(address);
    // An immediately called lambda, so every early failure passes through the single cleanup
    // below.
    auto written = [&]() -> WriteResult {
        for (size_t i = 0; i < card.photos.size(); ++i) {
            // Photos are kept as photo1.jpg, photo2.jpg and so on, at JPEG quality 90.
            const std::vector<uint8_t> jpeg = EncodeJpeg(card.photos[i], 90);
            if (WriteResult result = dir.WriteBytes(
                    folder + "/photo" + std::to_string(i + 1) + ".jpg",
                    std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
                !result)
                return result;
        }
        if (!card.music.empty()) {
            const std::vector<uint8_t> music = Mp3Within(card.music, card.seconds);
            if (WriteResult result = dir.WriteBytes(
                    folder + "/music.mp3",
                    std::string_view(reinterpret_cast<const char*>(music.data()), music.size()));
                !result)
                return result;
        }
        if (WriteResult result = dir.WriteBytes(folder + "/card.txt", FormatOwnCardText(card));
            !result)
            return result;
        // The movie last: a card whose movie is there has all it was made from.
        return dir.WriteBytes(
            address, std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
    }();
    // A failure removes the movie and the whole inputs folder, including files written earlier in
    // this call.
    if (!written) RemoveOwnCard(dir, address);
    return written;
}

void RemoveOwnCard(const AppDir& dir, const std::string& address) {
    std::error_code ignored;
    // Errors are ignored, so missing files or a missing folder simply leave nothing to remove.
    fs::remove(dir.Resolve(address), ignored);
    fs::remove_all(dir.Resolve(OwnCardInputsFolder(address)), ignored);
}

}  // namespace velmora
