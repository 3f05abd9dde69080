#include "core/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/text.h"

namespace velmora::codepage {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Each byte that does not decode becomes one code point of the private-use block that
// FromUtf8 turns back into that byte.
void KeepUndecodableBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits,
                          int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR && reason != UCNV_UNASSIGNED) return;
    *error = U_ZERO_ERROR;
    // One write for all of them: a write that fills the converter's buffer reports an overflow,
    // and ICU ignores every call made after that, so writing them one by one could drop some.
    std::u16string escaped;
    for (int32_t i = 0; i < length; ++i)
        escaped.push_back(
            static_cast<char16_t>(kByteEscapeFirst + static_cast<unsigned char>(codeUnits[i])));
    ucnv_cbToUWriteUChars(args, reinterpret_cast<const UChar*>(escaped.data()),
                          static_cast<int32_t>(escaped.size()), 0, error);
}

ConverterPtr OpenConverter(const char* name, bool keepBytes) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot open converter ") + name);
    status = U_ZERO_ERROR;
    if (keepBytes) {
        ucnv_setToUCallBack(converter.get(), KeepUndecodableBytes, nullptr, nullptr, nullptr,
                            &status);
    } else {
        // Malformed UTF-8 becomes U+FFFD (or its encoding) instead of an error.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr,
                            nullptr, &status);
    }
    static const UChar kReplacement[] = {0xFFFD};
    status = U_ZERO_ERROR;
    ucnv_setSubstString(converter.get(), kReplacement, 1, &status);
    return converter;
}

struct Converters {
    ConverterPtr gb = OpenConverter("GB18030", true);
    ConverterPtr utf8 = OpenConverter("UTF-8", false);
};

// The UTF-8 form of an escaped byte: EF 9C 80 (U+F700) to EF 9F BF (U+F7FF).
bool IsEscapedByteAt(std::string_view utf8, size_t at) {
    return at + 2 < utf8.size() && static_cast<unsigned char>(utf8[at]) == 0xEF &&
           (static_cast<unsigned char>(utf8[at + 1]) & 0xFC) == 0x9C &&
           (static_cast<unsigned char>(utf8[at + 2]) & 0xC0) == 0x80;
}

unsigned char EscapedByte(std::string_view utf8, size_t at) {
    const unsigned codePoint = ((static_cast<unsigned char>(utf8[at + 1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(utf8[at + 2]) & 0x3Fu);
    return static_cast<unsigned char>(0xF000u + codePoint - kByteEscapeFirst);
}

Converters& ThreadConverters() {
    thread_local Converters converters;
    return converters;
}

// How many bytes from `at` on are ASCII.
size_t AsciiRunAt(std::string_view text, size_t at) {
    const size_t start = at;
    // Eight bytes at a time while none has its high bit set.
    for (uint64_t word; at + 8 <= text.size(); at += 8) {
        std::memcpy(&word, text.data() + at, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at - start;
}

bool IsAscii(std::string_view text) { return AsciiRunAt(text, 0) == text.size(); }

// `closing` is converted after the input, as its continuation.
std::string Convert(UConverter* to, UConverter* from, std::string_view input,
                    std::string_view closing = {}) {
    std::string output;
    if (input.empty()) return output;
    ucnv_reset(to);
    ucnv_reset(from);
    // GB18030 -> UTF-8 grows at most 3x per byte (a kept undecodable byte becomes 3 bytes);
    // UTF-8 -> GB18030 at most 2x (U+0080..U+07FF can take 4 bytes). Room for the worst case up
    // front: a target that fills up while a callback writes loses what it wrote.
    output.resize(input.size() * 3 + closing.size() * 3 + 16);
    char* target = output.data();
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    for (const std::string_view part : {input, closing}) {
        const char* source = part.data();
        const char* sourceLimit = part.data() + part.size();
        const bool flush = part.data() == closing.data() || closing.empty();
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            char* targetLimit = output.data() + output.size();
            ucnv_convertEx(to, from, &target, targetLimit, &source, sourceLimit, pivot,
                           &pivotSource, &pivotTarget, pivot + 1024, false, flush, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                const auto used = static_cast<size_t>(target - output.data());
                output.resize(output.size() * 2);
                target = output.data() + used;
                continue;
            }
            if (U_FAILURE(status)) throw std::runtime_error("code page conversion failed");
            break;
        }
        if (flush) break;
    }
    output.resize(static_cast<size_t>(target - output.data()));
    return output;
}

std::string ConvertFromUtf8(std::string_view utf8) {
    auto& converters = ThreadConverters();
    std::string out;
    size_t start = 0;
    for (size_t at = utf8.find('\xEF'); at != std::string_view::npos;
         at = utf8.find('\xEF', at + 1)) {
        if (!IsEscapedByteAt(utf8, at)) continue;
        out += Convert(converters.gb.get(), converters.utf8.get(), utf8.substr(start, at - start));
        out += static_cast<char>(EscapedByte(utf8, at));
        start = at + 3;
        at += 2;
    }
    if (start == 0) return Convert(converters.gb.get(), converters.utf8.get(), utf8);
    out += Convert(converters.gb.get(), converters.utf8.get(), utf8.substr(start));
    return out;
}

// The GBK converter, stopping at a character GBK does not have, or skipping it.
UConverter* GbkConverter(UConverterFromUCallback onUnassigned) {
    const auto open = [](UConverterFromUCallback callback) {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr converter(ucnv_open("GBK", &status));
        if (U_FAILURE(status)) throw std::runtime_error("cannot open converter GBK");
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter.get(), callback, nullptr, nullptr, nullptr, &status);
        return converter;
    };
    thread_local const ConverterPtr stopping = open(UCNV_FROM_U_CALLBACK_STOP);
    thread_local const ConverterPtr skipping = open(UCNV_FROM_U_CALLBACK_SKIP);
    return onUnassigned == UCNV_FROM_U_CALLBACK_SKIP ? skipping.get() : stopping.get();
}

bool ConvertsToGbk(std::string_view utf8) {
    try {
        Convert(GbkConverter(UCNV_FROM_U_CALLBACK_STOP), ThreadConverters().utf8.get(), utf8);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

// Converts each of `source`'s characters and hands each one's bytes to `each` with its index;
// a character the converter skips gives nothing.
template <size_t N, typename Each>
void ConvertEach(UConverter* converter, const std::array<UChar, N>& source, Each each) {
    ucnv_resetFromUnicode(converter);
    std::array<char, N * 4 + 16> bytes;
    std::array<int32_t, N * 4 + 16> offsets;
    char* target = bytes.data();
    const UChar* from = source.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &from,
                     source.data() + source.size(), offsets.data(), true, &status);
    if (U_FAILURE(status)) return;
    const auto count = static_cast<size_t>(target - bytes.data());
    for (size_t i = 0; i < count;) {
        size_t end = i + 1;
        while (end < count && offsets[end] == offsets[i]) ++end;
        if (offsets[i] >= 0)
            each(static_cast<size_t>(offsets[i]), std::string_view(bytes.data() + i, end - i));
        i = end;
    }
}

// What the converters make of each BMP code point, kept in blocks of 256 made the first time a
// code point of the block is met: pages of mail are converted card after card, and ICU's
// converters cost far more per character than a lookup. The converters stay the authority; the
// table only remembers their answers.
class EncodeTable {
  public:
    struct Block {
        // GB18030's bytes, two (0xHHLL) or four (0xHHLLHHLL); 0 when the converter gives
        // anything else, which is then left to it.
        std::array<uint32_t, 256> gb18030{};
        std::bitset<256> inGbk;
    };

    const Block& Of(char32_t codePoint) {
        std::unique_ptr<Block>& block = m_blocks[codePoint >> 8];
        if (!block) block = Make(codePoint & 0xFF00);
        return *block;
    }

  private:
    static std::unique_ptr<Block> Make(char32_t first) {
        auto block = std::make_unique<Block>();
        // Surrogates are never looked up: they are malformed in UTF-8.
        if (first >= 0xD800 && first <= 0xDFFF) return block;
        std::array<UChar, 256> source;
        for (unsigned low = 0; low < 256; ++low) source[low] = static_cast<UChar>(first + low);
        ConvertEach(ThreadConverters().gb.get(), source, [&](size_t low, std::string_view bytes) {
            if (bytes.size() != 2 && bytes.size() != 4) return;
            uint32_t code = 0;
            for (char byte : bytes) code = code << 8 | static_cast<unsigned char>(byte);
            block->gb18030[low] = code;
        });
        ConvertEach(GbkConverter(UCNV_FROM_U_CALLBACK_SKIP), source,
                    [&](size_t low, std::string_view) { block->inGbk[low] = true; });
        return block;
    }

    std::array<std::unique_ptr<Block>, 256> m_blocks;
};

EncodeTable& ThreadEncodeTable() {
    thread_local EncodeTable table;
    return table;
}

// The BMP code point of the well-formed two- or three-byte UTF-8 sequence at `at`, and its
// length; nothing for anything else (ASCII, four bytes, malformed, a surrogate).
std::optional<std::pair<char32_t, size_t>> BmpCharacterAt(std::string_view utf8, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[at + i]); };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (at + 1 >= utf8.size() || (byte(1) & 0xC0) != 0x80) return std::nullopt;
        return std::pair{static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), size_t{2}};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (at + 2 >= utf8.size() || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80)
            return std::nullopt;
        const char32_t codePoint = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        // Overlong forms and surrogates are malformed.
        if (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return std::nullopt;
        return std::pair{codePoint, size_t{3}};
    }
    return std::nullopt;
}

// The code page's bytes for the text through the table, and in `fitsGbk` (when given) whether
// GBK has every character; nothing when the text needs the converter (a character of four
// bytes in UTF-8, or malformed UTF-8).
std::optional<std::string> EncodeByTable(std::string_view utf8, bool* fitsGbk) {
    EncodeTable& table = ThreadEncodeTable();
    // Two bytes of UTF-8 may become four.
    std::string out(utf8.size() * 2, '\0');
    char* to = out.data();
    bool inGbk = true;
    for (size_t at = 0; at < utf8.size();) {
        const size_t ascii = AsciiRunAt(utf8, at);
        to = std::copy_n(utf8.data() + at, ascii, to);
        at += ascii;
        if (at == utf8.size()) break;
        const auto character = BmpCharacterAt(utf8, at);
        if (!character) return std::nullopt;
        const auto [codePoint, length] = *character;
        at += length;
        const EncodeTable::Block& block = table.Of(codePoint);
        inGbk = inGbk && block.inGbk[codePoint & 0xFF];
        if (codePoint >= kByteEscapeFirst && codePoint < kByteEscapeFirst + 0x100) {
            *to++ = static_cast<char>(codePoint - kByteEscapeFirst);
            continue;
        }
        const uint32_t code = block.gb18030[codePoint & 0xFF];
        if (code == 0) return std::nullopt;
        if (code > 0xFFFF) {
            *to++ = static_cast<char>(code >> 24);
            *to++ = static_cast<char>(code >> 16);
        }
        *to++ = static_cast<char>(code >> 8);
        *to++ = static_cast<char>(code);
    }
    out.resize(static_cast<size_t>(to - out.data()));
    if (fitsGbk) *fitsGbk = inGbk;
    return out;
}

// Where the next four-byte sequence of a character in the escape range (U+F700 to U+F7FF,
// private use) begins, if any: read as that character it would be written back as one byte.
size_t NextEscapeRangeCharacter(std::string_view gb, size_t from) {
    // The range's four-byte codes, counted as GB18030 counts them (83 39 CB 39 to 83 39 E5 34).
    constexpr unsigned kFirst = 37289, kLast = kFirst + 0xFF;
    const auto in = [](unsigned char b, unsigned low, unsigned high) {
        return b >= low && b <= high;
    };
    for (size_t i = from; i < gb.size();) {
        const auto b = static_cast<unsigned char>(gb[i]);
        if (!in(b, 0x81, 0xFE) || i + 1 >= gb.size()) {
            ++i;
            continue;
        }
        const auto b2 = static_cast<unsigned char>(gb[i + 1]);
        if (!in(b2, 0x30, 0x39)) {
            i += 2;
            continue;
        }
        if (i + 3 >= gb.size() || !in(static_cast<unsigned char>(gb[i + 2]), 0x81, 0xFE) ||
            !in(static_cast<unsigned char>(gb[i + 3]), 0x30, 0x39)) {
            ++i;
            continue;
        }
        const unsigned code = (b - 0x81u) * 12600 + (b2 - 0x30u) * 1260 +
                              (static_cast<unsigned char>(gb[i + 2]) - 0x81u) * 10 +
                              (static_cast<unsigned char>(gb[i + 3]) - 0x30u);
        if (code >= kFirst && code <= kLast) return i;
        i += 4;
    }
    return std::string_view::npos;
}

}  // namespace

std::string ToUtf8(std::string_view gb18030) {
    if (IsAscii(gb18030)) return std::string(gb18030);
    auto& converters = ThreadConverters();
    // Such a character is kept as its four bytes, escaped, so it is written back as it was read.
    std::string text;
    size_t at = 0;
    for (size_t hit; (hit = NextEscapeRangeCharacter(gb18030, at)) != std::string_view::npos;
         at = hit + 4) {
        text += Convert(converters.utf8.get(), converters.gb.get(), gb18030.substr(at, hit - at));
        for (size_t i = hit; i < hit + 4; ++i) {
            const unsigned codePoint = kByteEscapeFirst + static_cast<unsigned char>(gb18030[i]);
            text += static_cast<char>(0xE0 | (codePoint >> 12));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    // Read as if a line break followed: a character cut short at the very end then decodes as
    // it does before one, so a last line without its line break reads as the same text once it
    // is written back with one.
    text += Convert(converters.utf8.get(), converters.gb.get(), gb18030.substr(at), "\n");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::optional<std::string> ToUtf8From(std::string_view charset, std::string_view bytes) {
    const std::string name(charset);
    if (EqualsIgnoringAsciiCase(name, "GB18030")) return ToUtf8(bytes);
    thread_local std::map<std::string, ConverterPtr> opened;
    auto it = opened.find(name);
    if (it == opened.end()) {
        try {
            it = opened.emplace(name, OpenConverter(name.c_str(), true)).first;
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }
    return Convert(ThreadConverters().utf8.get(), it->second.get(), bytes);
}

bool HasUndecodableBytes(std::string_view utf8) {
    for (size_t at = utf8.find('\xEF'); at != std::string_view::npos;
         at = utf8.find('\xEF', at + 1))
        if (IsEscapedByteAt(utf8, at)) return true;
    return false;
}

bool IsSingleByteText(std::string_view utf8) { return IsAscii(utf8); }

std::string FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (auto bytes = EncodeByTable(utf8, nullptr)) return std::move(*bytes);
    return ConvertFromUtf8(utf8);
}

std::string FromUtf8(std::string_view utf8, bool& fitsGbk) {
    fitsGbk = true;
    if (IsAscii(utf8)) return std::string(utf8);
    if (auto bytes = EncodeByTable(utf8, &fitsGbk)) return std::move(*bytes);
    fitsGbk = ConvertsToGbk(utf8);
    return ConvertFromUtf8(utf8);
}

bool FitsGbk(std::string_view utf8) {
    bool fits = true;
    FromUtf8(utf8, fits);
    return fits;
}

}  // namespace velmora::codepage
