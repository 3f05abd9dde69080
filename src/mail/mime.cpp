#include "mail/mime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/codepage.h"
#include "core/text.h"
#include "mail/base64.h"
#include "mail/cardpicture.h"

namespace velmora {
namespace {

// Longest line the mail transport takes, without its CR LF.
constexpr size_t kMaxLineBytes = 998;
// Base64 body lines, as MIME asks for.
constexpr size_t kBase64LineChars = 76;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBoundaryAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_";
// RFC 2047: a line holding encoded words stays within 76 characters, a word within 75.
constexpr size_t kEncodedLineChars = 76;
constexpr size_t kEncodedWordChars = 75;
constexpr std::string_view kEncodedWordEnd = "?=";

// Length of the code-page character that starts at a position (GB18030: one, two or four bytes).
size_t CharLength(std::string_view gb, size_t at) {
    const auto lead = static_cast<unsigned char>(gb[at]);
    size_t length = 1;
    if (lead >= 0x81 && lead <= 0xFE && at + 1 < gb.size()) {
        const auto next = static_cast<unsigned char>(gb[at + 1]);
        length = next >= 0x30 && next <= 0x39 ? 4 : 2;
    }
    return std::min(length, gb.size() - at);
}

// A CR or LF in a header value would start a header line of its own.
std::string OneLine(std::string_view text) {
    std::string result(text);
    std::replace_if(
        result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return result;
}

// A header line (code page bytes) with its CR LF; a line over the limit is folded at the last
// space that keeps each piece within it, and only where there is none, between two characters.
std::string HeaderLine(std::string_view line) {
    std::string result;
    std::string rest(line);
    while (rest.size() > kMaxLineBytes) {
        size_t cut = rest.rfind(' ', kMaxLineBytes);
        bool addSpace = false;
        if (cut == std::string::npos || cut == 0) {
            cut = 0;
            for (size_t next; (next = cut + CharLength(rest, cut)) <= kMaxLineBytes;) cut = next;
            addSpace = true;
        }
        result.append(rest, 0, cut);
        result += kCrLf;
        rest = (addSpace ? " " : "") + rest.substr(cut);
    }
    result += rest;
    result += kCrLf;
    return result;
}

bool NeedsEncodedWords(std::string_view subject) {
    const bool plainAscii =
        std::all_of(subject.begin(), subject.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return !plainAscii || subject.find("=?") != std::string_view::npos ||
           std::string_view("Subject: ").size() + subject.size() > kMaxLineBytes;
}

// "Subject:" with the text as encoded words, each holding whole characters, folded.
std::string EncodedSubjectLines(std::string_view gbSubject, std::string_view charset) {
    const std::string_view name = "Subject: ";
    const std::string wordStart = "=?" + std::string(charset) + "?B?";
    const size_t overhead = wordStart.size() + kEncodedWordEnd.size();
    std::string result(name);
    size_t at = 0;
    do {
        // The first word shares its line with the field name; the others start a folded line.
        const size_t lineUsed = at == 0 ? name.size() : 1;
        if (at > 0) result += "\r\n ";
        const size_t room = std::min(kEncodedWordChars, kEncodedLineChars - lineUsed);
        const size_t maxBytes = (room - overhead) / 4 * 3;
        size_t end = at;
        while (end < gbSubject.size() && end + CharLength(gbSubject, end) - at <= maxBytes)
            end += CharLength(gbSubject, end);
        result += wordStart;
        result += Base64EncodeBytes(gbSubject.substr(at, end - at));
        result += kEncodedWordEnd;
        at = end;
    } while (at < gbSubject.size());
    result += kCrLf;
    return result;
}

std::string SubjectLines(std::string_view subject, std::string_view charset) {
    const std::string oneLine = OneLine(subject);
    const std::string gb = codepage::FromUtf8(oneLine);
    if (!NeedsEncodedWords(oneLine)) return HeaderLine("Subject: " + gb);
    return EncodedSubjectLines(gb, charset);
}

// The name mail programs know the code page by: GBK text as "gb2312", text beyond it (which
// GB18030 holds in four-byte sequences) as "GB18030". `restFitsGbk`: what goes with `text` under
// the same name, checked already.
const char* Charset(std::string_view text, bool restFitsGbk) {
    return restFitsGbk && codepage::FitsGbk(text) ? "gb2312" : "GB18030";
}

// The right side of a Message-ID: the mail domain with what may not stand there left out.
std::string IdDomain(std::string_view domain) {
    std::string result;
    for (char c : domain) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-')
            result += c;
    }
    const size_t first = result.find_first_not_of('.');
    if (first == std::string::npos) return "localhost";
    result.erase(result.find_last_not_of('.') + 1);
    result.erase(0, first);
    return result;
}

// Line ends as CR LF whatever they were, and a line starting with "." doubled for the data phase.
// Gives whether every line stays within the transport's limit.
bool NormalizePage(std::string_view gb, std::string& out) {
    out.clear();
    out.reserve(gb.size() + gb.size() / 16 + 2);
    bool fits = true;
    // A line at a time: pages are tens of kilobytes and go out card after card.
    for (size_t start = 0;;) {
        size_t end = start;
        while (end < gb.size() && gb[end] != '\r' && gb[end] != '\n') ++end;
        // The transport's dot stuffing counts toward the line's length.
        const size_t lineStart = out.size();
        if (end > start && gb[start] == '.') out += '.';
        out.append(gb, start, end - start);
        if (end == gb.size()) return fits && out.size() - lineStart <= kMaxLineBytes;
        fits = fits && out.size() - lineStart <= kMaxLineBytes;
        out += kCrLf;
        start = end + (gb[end] == '\r' && end + 1 < gb.size() && gb[end + 1] == '\n' ? 2 : 1);
    }
}

// Bytes as base64 in lines of 76 characters, CR LF between them.
std::string Base64Lines(std::string_view bytes) {
    const std::string encoded = Base64EncodeBytes(bytes);
    std::string body;
    body.reserve(encoded.size() + encoded.size() / kBase64LineChars * 2);
    for (size_t at = 0; at < encoded.size(); at += kBase64LineChars) {
        if (at > 0) body += kCrLf;
        body.append(encoded, at, kBase64LineChars);
    }
    return body;
}

// The page as base64 lines, for a page whose lines are too long to go as they are.
std::string Base64Body(std::string_view gb) {
    std::string withCrLf;
    withCrLf.reserve(gb.size() + gb.size() / 16);
    for (size_t i = 0; i < gb.size(); ++i) {
        const char c = gb[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < gb.size() && gb[i + 1] == '\n') ++i;
            withCrLf += kCrLf;
        } else {
            withCrLf += c;
        }
    }
    return Base64Lines(withCrLf);
}

// A text part's body as it goes on the wire and the transfer encoding it declares.
struct EncodedPart {
    std::string body;
    const char* encoding = "7bit";
};

EncodedPart EncodeTextPart(std::string_view gb, bool eightBitTransport) {
    EncodedPart part;
    const bool fits = NormalizePage(gb, part.body);
    if (fits && codepage::IsSingleByteText(gb)) return part;
    if (fits && eightBitTransport) {
        part.encoding = "8bit";
    } else {
        part.encoding = "base64";
        part.body = Base64Body(gb);
    }
    return part;
}

bool IsCharsetCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':';
}

}  // namespace

std::string WithMetaCharset(std::string_view page, std::string_view charset) {
    const std::string folded = FoldAsciiCase(page);
    std::string result;
    size_t copied = 0;
    for (size_t at = folded.find("<meta"); at != std::string::npos; at = folded.find("<meta", at)) {
        const size_t end = folded.find('>', at);
        if (end == std::string::npos) break;
        const size_t name = folded.find("charset=", at);
        if (name != std::string::npos && name < end) {
            size_t value = name + 8;
            if (value < end && (folded[value] == '"' || folded[value] == '\'')) ++value;
            size_t valueEnd = value;
            while (valueEnd < end && IsCharsetCharacter(folded[valueEnd])) ++valueEnd;
            if (valueEnd > value &&
                !EqualsIgnoringAsciiCase(page.substr(value, valueEnd - value), charset)) {
                result.append(page.substr(copied, value - copied));
                result.append(charset);
                copied = valueEnd;
            }
        }
        at = end;
    }
    if (copied == 0) return std::string(page);
    result.append(page.substr(copied));
    return result;
}

std::string FormatMailDate(const LocalTime& time) {
    static constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = std::clamp(time.date.month, 1, 12);
    const int weekday = Weekday(Date{time.date.year, month, time.date.day});
    const int offset = std::abs(time.utcOffsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kWeekdays[static_cast<size_t>(weekday)], time.date.day,
                  kMonths[static_cast<size_t>(month - 1)], time.date.year, time.hour, time.minute,
                  time.second, time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60 % 100,
                  offset % 60);
    return text;
}

std::string MimeMessage::Bytes() const {
    std::string bytes;
    size_t size = 0;
    for (const std::string& write : writes) size += write.size();
    bytes.reserve(size);
    for (const std::string& write : writes) bytes += write;
    return bytes;
}

size_t MimeMessage::Size() const {
    size_t size = 0;
    for (size_t i = 0; i + 1 < writes.size(); ++i) size += writes[i].size();
    return size;
}

std::string UniqueMessageToken(const LocalTime& now) {
    // Seeded once per process from the system's entropy; the counter keeps two messages of one
    // second apart even if the generator repeated.
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    static std::atomic<uint64_t> counter{0};
    static const uint64_t process = engine();
    char text[96];
    std::snprintf(text, sizeof text, "%lld.%llx.%llx.%llx",
                  static_cast<long long>(now.epochSeconds),
                  static_cast<unsigned long long>(process),
                  static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>(engine()));
    return text;
}

std::string BoundaryToken(RandomSource& random) {
    std::string token;
    for (int i = 0; i < 24; ++i) {
        const double r = random.Next();
        // A source outside [0, 1) must not reach past the alphabet.
        const double scaled = std::floor(r * static_cast<double>(kBoundaryAlphabet.size()));
        const auto index = static_cast<size_t>(
            std::clamp(scaled, 0.0, static_cast<double>(kBoundaryAlphabet.size() - 1)));
        token += kBoundaryAlphabet[index];
    }
    return token;
}

MimeMessage BuildMimeMessage(const MimeInput& input, RandomSource& random) {
    const std::string token = BoundaryToken(random);
    const std::string boundary = "----=_NextPart_" + token;
    const std::string delimiter = "--" + boundary;
    const std::string user = OneLine(input.userName);
    const std::string recipient = OneLine(input.recipient);
    const std::string idLeft = input.uniqueId.empty()
                                   ? std::to_string(input.date.epochSeconds) + "." + token
                                   : OneLine(input.uniqueId);
    const std::string idDomain = IdDomain(input.mailDomain);

    // The picture goes only where the page has a place for it.
    std::string pageText = input.page;
    const std::string contentId = "card." + idLeft + "@" + idDomain;
    bool withPicture = false;
    if (const auto gifSize = GifSize(input.picture)) {
        const PictureSize shown = CardMovieSize(input.page).value_or(*gifSize);
        if (auto page = PageWithPicture(input.page, contentId, shown)) {
            pageText = std::move(*page);
            withPicture = true;
        }
    }
    // The related parts' boundary shares no beginning with the alternative's.
    const std::string relatedBoundary = "----=_Related_" + token;

    MimeMessage message;
    const auto addressLine = [&](const std::string& line) {
        return HeaderLine(input.utf8Addresses ? line : codepage::FromUtf8(line));
    };
    message.writes[0] =
        addressLine("From:" + user + " <" + user + "@" + OneLine(input.mailDomain) + ">");
    message.writes[1] = addressLine("To:" + recipient + " <" + recipient + ">");

    std::string& header = message.writes[2];
    header += "X-Mailer:VelmoraV1.01\r\n";
    bool pageFitsGbk = true;
    std::string page = codepage::FromUtf8(pageText, pageFitsGbk);
    const char* charset = Charset(input.subject, pageFitsGbk);
    // A style says gb2312 in its <meta>; a page beyond GBK goes as GB18030 and must say so.
    if (std::string named = WithMetaCharset(pageText, charset); named != pageText)
        page = codepage::FromUtf8(named);
    bool textFitsGbk = true;
    const std::string text = codepage::FromUtf8(input.text, textFitsGbk);
    header += SubjectLines(input.subject, charset);
    header += "Date: " + FormatMailDate(input.date) + "\r\n";
    header += HeaderLine("Message-ID: <" + idLeft + "@" + idDomain + ">");
    header += "MIME-Version: 1.0\r\n";
    if (withPicture) {
        header += "Content-Type: multipart/related; type=\"multipart/alternative\"; \r\n";
        header += "\tboundary=\"" + relatedBoundary + "\"\r\n";
    } else {
        header += "Content-Type: multipart/alternative; \r\n";
        header += "\tboundary=\"" + boundary + "\"\r\n";
    }
    header += "\r\n";
    header +=
        "This mail is In MIME format. Your mail interface does Not appear To support this "
        "format.\r\n";
    header += "\r\n";
    header += "\r\n";

    const EncodedPart plain = EncodeTextPart(text, input.eightBit);
    const EncodedPart html = EncodeTextPart(page, input.eightBit);
    message.eightBit =
        std::string_view(plain.encoding) == "8bit" || std::string_view(html.encoding) == "8bit";
    std::string& parts = message.writes[3];
    parts.reserve(plain.body.size() + html.body.size() + input.picture.size() * 4 / 3 + 1024);
    if (withPicture) {
        parts += "--" + relatedBoundary + "\r\n";
        parts += "Content-Type: multipart/alternative; \r\n";
        parts += "\tboundary=\"" + boundary + "\"\r\n";
        parts += "\r\n";
    }
    parts += delimiter + "\r\n";
    parts += std::string("Content-type: text/plain; charset=") + Charset({}, textFitsGbk) + "\r\n";
    parts += std::string("Content-Transfer-Encoding: ") + plain.encoding + "\r\n";
    parts += "\r\n";
    parts += plain.body;
    parts += "\r\n";
    parts += "\r\n";
    parts += delimiter + "\r\n";
    parts += std::string("Content-type: text/HTML; charset=") + charset + "\r\n";
    parts += std::string("Content-Transfer-Encoding: ") + html.encoding + "\r\n";
    parts += "\r\n";
    parts += html.body;
    parts += "\r\n";
    parts += "\r\n";
    parts += delimiter + "--\r\n";
    parts += "\r\n";
    if (withPicture) {
        parts += "--" + relatedBoundary + "\r\n";
        parts += "Content-Type: image/gif; name=\"card.gif\"\r\n";
        parts += "Content-Transfer-Encoding: base64\r\n";
        parts += HeaderLine("Content-ID: <" + contentId + ">");
        parts += "Content-Disposition: inline; filename=\"card.gif\"\r\n";
        parts += "\r\n";
        parts += Base64Lines(input.picture);
        parts += "\r\n";
        parts += "\r\n";
        parts += "--" + relatedBoundary + "--\r\n";
        parts += "\r\n";
    }

    message.writes[4] = ".\r\n";
    return message;
}

}  // namespace velmora
