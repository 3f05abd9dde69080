#include "core/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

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

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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

}  // namespace

std::string ToUtf8(std::string_view gb18030) {
    if (IsAscii(gb18030)) return std::string(gb18030);
    auto& converters = ThreadConverters();
    // Read as if a line break followed: a character cut short at the very end then decodes as
    // it does before one, so a last line without its line break reads as the same text once it
    // is written back with one.
    std::string text = Convert(converters.utf8.get(), converters.gb.get(), gb18030, "\n");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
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

bool IsSingleByteText(std::string_view utf8) { return IsAscii(utf8); }

bool FitsGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return true;
    thread_local const ConverterPtr gbk = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr converter(ucnv_open("GBK", &status));
        if (U_FAILURE(status)) throw std::runtime_error("cannot open converter GBK");
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        return converter;
    }();
    auto& converters = ThreadConverters();
    try {
        Convert(gbk.get(), converters.utf8.get(), utf8);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

}  // namespace velmora::codepage
