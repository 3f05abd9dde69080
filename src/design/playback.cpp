/*
 * Sorts a card's movie address into a web address, a file path or something the player must
 * refuse, and reads the header of a Flash movie to check that it is complete and to find its stage
 * size. LocateMovie relies on HasScheme and PercentDecoded, and CheckMovieBytes and MovieStageSize
 * inflate zlib-compressed bodies with zlib. MediaErrorText and PreviewPlaybackCopy build what the
 * preview page shows and plays, and the latter escapes the music address with HtmlAttribute.
 */
#include "design/playback.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "core/mailaccount.h"
#include "core/text.h"

namespace velmora {
namespace {

// "%20" and the like in a file address.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    // Only a "%" followed by two hex digits is decoded, so "a%20b" gives "a b" while a lone "%" or
    // "%zz" is kept as written; the i + 2 < size test keeps a "%" in the last two places literal.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A scheme is letters, digits, "+", "-" and "." after a letter, then ":"; a single letter before
// ":" is a drive.
bool HasScheme(std::string_view text) {
    const size_t colon = text.find(':');
    // A colon at 0 or 1 is no scheme: "C:\cards\x.swf" keeps its drive letter, while
    // "javascript:x" goes on to the character test.
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    // Every character before the colon must be in the scheme's set, so "cards/a:b.swf" fails on
    // "/" and stays a path.
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Escapes the four characters that could end or break a double-quoted attribute value.
std::string HtmlAttribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

MovieLocation LocateMovie(std::string_view movie, const AppDir& dir) {
    // The address is trimmed, but kNoCardMovie is compared with the movie as given.
    const std::string address = TrimSpaces(movie);
    if (address.empty() || movie == kNoCardMovie) return {};
    if (StartsWithIgnoringAsciiCase(address, "http://") ||
        StartsWithIgnoringAsciiCase(address, "https://"))
        return {MovieLocation::Kind::Web, address};
    if (StartsWithIgnoringAsciiCase(address, "file:")) {
        std::string_view path = std::string_view(address).substr(5);
        if (path.substr(0, 2) == "//") {
            path.remove_prefix(2);
            // Only this machine: "file:///x" or "file://localhost/x".
            const size_t slash = path.find('/');
            const std::string host = FoldAsciiCase(path.substr(0, slash));
            if (slash == std::string_view::npos || (!host.empty() && host != "localhost"))
                return {MovieLocation::Kind::Unsupported, address};
            // Drops the host but keeps its slash, so the path stays absolute.
            path.remove_prefix(slash);
        }
        if (path.empty() || path.front() != '/') return {MovieLocation::Kind::Unsupported, address};
        return {MovieLocation::Kind::File, PercentDecoded(path)};
    }
    // Any other scheme is refused here, before the path rules below could take it for a relative
    // file.
    if (HasScheme(address)) return {MovieLocation::Kind::Unsupported, address};
    std::string path = address;
    // Backslashes count as separators; address is not empty here, so front() is defined.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.front() == '/') return {MovieLocation::Kind::File, path};
    // Relative to the data folder, and inside it.
    std::vector<std::string_view> parts;
    // Splits on "/" and drops empty and "." parts; ".." undoes the part before it, so
    // "cards/./old/../x.swf" gives "cards/x.swf", while "../x.swf" has nothing to undo and is
    // Unsupported.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return {MovieLocation::Kind::Unsupported, address};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string relative;
    // Joins the kept parts with single slashes for the data folder to resolve.
    for (std::string_view part : parts) (relative += relative.empty() ? "" : "/") += part;
    return {MovieLocation::Kind::File, dir.Resolve(relative).string()};
}

bool LooksLikeFlashMovie(std::string_view firstBytes) {
    // Needs the three-letter signature and a nonzero version byte.
    if (firstBytes.size() < 4) return false;
    const std::string_view signature = firstBytes.substr(0, 3);
    return (signature == "FWS" || signature == "CWS" || signature == "ZWS") && firstBytes[3] != 0;
}

PlayProblem CheckMovieBytes(std::string_view bytes) {
    if (!LooksLikeFlashMovie(bytes)) return PlayProblem::NotFlash;
    if (bytes.size() < 8) return PlayProblem::Incomplete;
    const auto u32 = [&bytes](size_t at) {
        uint32_t value = 0;
        // Reads four little-endian bytes at `at`; the callers below first check that the bytes are
        // there.
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    const uint64_t length = u32(4);  // the whole movie, its header included, uncompressed
    switch (bytes[0]) {
        case 'F':
            // An uncompressed movie is complete when the file holds at least the length its header
            // gives, and a longer file passes too.
            return bytes.size() < length ? PlayProblem::Incomplete : PlayProblem::None;
        case 'Z':
            // LZMA: the compressed length after the header, then five bytes of properties.
            return bytes.size() < 12 || bytes.size() < 17 + uint64_t{u32(8)}
                       ? PlayProblem::Incomplete
                       : PlayProblem::None;
        default:
            break;
    }
    // zlib: inflated up to the length the header gives, or until the stream ends before it.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return PlayProblem::Incomplete;
    // Each round overwrites this buffer, and only the count of inflated bytes is kept.
    std::vector<unsigned char> out(64 * 1024);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 8));
    stream.avail_in = static_cast<uInt>(bytes.size() - 8);
    // Starts at 8 because the header's length counts the uncompressed header too.
    uint64_t inflated = 8;
    int result = Z_OK;
    // Stops at the length or at any result but Z_OK: the stream's end, input used up or bad data.
    // A length of 100000 with a stream that ends at 60000 gives Incomplete.
    while (result == Z_OK && inflated < length) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        inflated += out.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    return inflated < length ? PlayProblem::Incomplete : PlayProblem::None;
}

std::optional<PictureSize> MovieStageSize(std::string_view firstBytes) {
    if (!LooksLikeFlashMovie(firstBytes) || firstBytes.size() <= 8) return std::nullopt;
    // The stage's rectangle begins the body: 5 bits of field width, then four signed fields.
    std::vector<unsigned char> body(17);
    size_t have = 0;
    if (firstBytes[0] == 'F') {
        have = std::min(body.size(), firstBytes.size() - 8);
        std::copy_n(firstBytes.begin() + 8, have, body.begin());
    } else if (firstBytes[0] == 'C') {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(firstBytes.data() + 8));
        // At most 64 KiB of input is offered, and Z_SYNC_FLUSH hands out the first bytes even of a
        // cut-short stream; only the bytes produced matter, so the result is ignored.
        stream.avail_in = static_cast<uInt>(std::min<size_t>(firstBytes.size() - 8, 1u << 16));
        stream.next_out = body.data();
        stream.avail_out = static_cast<uInt>(body.size());
        (void)inflate(&stream, Z_SYNC_FLUSH);
        have = body.size() - stream.avail_out;
        inflateEnd(&stream);
    } else {
        return std::nullopt;
    }
    if (have == 0) return std::nullopt;
    const int bits = body[0] >> 3;
    // A rectangle whose bits are not all in the bytes read gives nothing.
    if (have * 8 < static_cast<size_t>(5 + 4 * bits)) return std::nullopt;
    size_t at = 5;
    const auto field = [&] {
        int64_t value = 0;
        for (int i = 0; i < bits; ++i, ++at)
            value = value << 1 | (body[at / 8] >> (7 - at % 8) & 1);
        // Two's complement: with 15 bits, 32767 becomes -1.
        if (bits > 0 && value >> (bits - 1) & 1) value -= int64_t{1} << bits;  // negative
        return value;
    };
    const int64_t xMin = field(), xMax = field(), yMin = field(), yMax = field();
    // Twips, 20 to the pixel.
    const int64_t width = (xMax - xMin) / 20, height = (yMax - yMin) / 20;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::string MediaErrorText(std::string_view report) {
    const size_t colon = report.find(':');
    const std::string_view code = report.substr(0, colon);
    const std::string words =
        colon == std::string_view::npos ? std::string() : TrimSpaces(report.substr(colon + 1));
    // The codes of the web's MediaError.
    std::string text = code == "1"   ? "播放被中止"
                       : code == "2" ? "读取音乐文件时出错"
                       : code == "3" ? "音乐文件无法解码"
                       : code == "4" ? "找不到音乐文件，或格式不受支持"
                                     : "出错";
    // "4: bad format" gives "（找不到音乐文件，或格式不受支持：bad format）"; an unknown code with no words gives
    // "（出错）".
    if (!words.empty()) text += "：" + words;
    return "（" + text + "）";
}

std::string PreviewPlaybackCopy(std::string page, std::string_view head, std::string_view music) {
    // Both places are found in this lowercased copy, so "</BODY>" and "<HEAD>" match too.
    const std::string lower = FoldAsciiCase(page);
    std::string audio;
    // Blank music adds nothing; otherwise the trimmed address is escaped for the src attribute.
    if (!TrimSpaces(music).empty()) {
        audio = "<audio src=\"" + HtmlAttribute(TrimSpaces(music)) +
                "\" autoplay loop style=\"display:none\"></audio>";
    }
    // The audio goes before the last "</body", or at the end of a page without one. It is inserted
    // first because it normally lies after <head>, so the head offset taken from `lower` still
    // points at the same place.
    const size_t bodyEnd = lower.rfind("</body");
    page.insert(bodyEnd == std::string::npos ? page.size() : bodyEnd, audio);
    size_t headAt = 0;
    // The scripts go right after the ">" closing the first "<head", or at the start of a page
    // without one.
    if (const size_t open = lower.find("<head"); open != std::string::npos) {
        if (const size_t close = lower.find('>', open); close != std::string::npos)
            headAt = close + 1;
    }
    page.insert(headAt, head);
    return page;
}

}  // namespace velmora
