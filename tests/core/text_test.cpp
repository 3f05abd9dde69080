// The code page, the list order and dates.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>

#include "core/codepage.h"
#include "core/collation.h"
#include "core/date.h"
#include "core/textlist.h"

namespace velmora {
namespace {

TEST(CodePage, RoundTripsGbkAndBeyond) {
    for (const char* text : {"", "plain ascii", "你好，世界", "€ 𠀀 emoji 😀", "a\r\nb"}) {
        EXPECT_EQ(codepage::ToUtf8(codepage::FromUtf8(text)), text);
    }
    EXPECT_EQ(codepage::FromUtf8("贺"), "\xba\xd8");
}

TEST(CodePage, UndecodableBytesComeBackUnchanged) {
    // Bytes that are no GB18030 (a lead byte before a space, FF, a lead byte at the end) survive
    // a read and a write, beside text that decodes.
    for (const char* bytes : {"a\x81 b", "\xff", "x\x81", "\xba\xd8\xff\xba\xd8", "\x81\x30"}) {
        const std::string text = codepage::ToUtf8(bytes);
        EXPECT_EQ(codepage::FromUtf8(text), bytes);
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
    }
    EXPECT_EQ(codepage::ToUtf8("a\x81 b").substr(0, 1), "a");
    // Characters of the range that keeps such bytes (U+F700 to U+F7FF, private use, four bytes
    // in GB18030) come back as their four bytes too, not as the one byte they would stand for.
    for (const char* bytes : {"\x83\x39\xcd\x33", "a\x83\x39\xcb\x39\xba\xd8\x83\x39\xe5\x34"})
        EXPECT_EQ(codepage::FromUtf8(codepage::ToUtf8(bytes)), bytes);
    // Just outside it a private-use character reads as itself.
    EXPECT_EQ(codepage::ToUtf8("\x83\x39\xcb\x38"), "\xEF\x9B\xBF");
    EXPECT_EQ(codepage::ToUtf8("\x83\x39\xe5\x35"), "\xEF\xA0\x80");
    // Malformed UTF-8 going out does not throw either.
    EXPECT_NO_THROW(codepage::FromUtf8("x\xC3"));
    EXPECT_NO_THROW(codepage::FromUtf8("\xEF\x9C"));
    // A cut-short sequence that starts like a kept byte does not swallow the byte after it: an
    // address check looks for control bytes in what goes out.
    EXPECT_NE(codepage::FromUtf8(std::string("x\xEF\x9E\0y", 5)).find('\0'), std::string::npos);
    EXPECT_NE(codepage::FromUtf8("\xEF\x9C"
                                 "a")
                  .find('a'),
              std::string::npos);
}

TEST(CodePage, ACharacterCutShortAtTheEndReadsAsBeforeALineBreak) {
    // A last line without its line break is the same text once it is written back with one
    // ("\xDA\x30" began a four-byte character; the first input was found by the list file fuzz
    // target).
    for (const std::string& bytes :
         {std::string("\0\0\x32\x60\xE3\x8C\xDD\x10\xDA\x30", 10), std::string("\xDA\x30"),
          std::string("\xDA\x30\x81"), std::string("\x81"), std::string("a\x81\x30\x81")}) {
        const std::string text = codepage::ToUtf8(bytes);
        EXPECT_EQ(codepage::ToUtf8(bytes + "\r\n"), text + "\r\n");
        EXPECT_EQ(codepage::FromUtf8(text), bytes);
    }
}

std::string Utf8Of(char32_t codePoint) {
    std::string utf8;
    if (codePoint < 0x80) {
        utf8 += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        utf8 += static_cast<char>(0xC0 | codePoint >> 6);
        utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        utf8 += static_cast<char>(0xE0 | codePoint >> 12);
        utf8 += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | codePoint >> 18);
        utf8 += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return utf8;
}

// What ICU's converter makes of the text, asked directly.
std::string IcuConvert(const char* to, const std::string& utf8) {
    std::string out(utf8.size() * 4 + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_convert(to, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                        utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return "(failed)";
    out.resize(static_cast<size_t>(length));
    return out;
}

// GBK has bytes for the character. (ICU drops a character such as U+00AD or U+FEFF without an
// error when GBK lacks it; such a text still needs the GB18030 label.)
bool IcuHasInGbk(char32_t codePoint) {
    struct Closer {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    static const std::unique_ptr<UConverter, Closer> gbk = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, Closer> converter(ucnv_open("GBK", &status));
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        return converter;
    }();
    const auto unit = static_cast<UChar>(codePoint);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(gbk.get(), bytes, sizeof bytes, &unit, 1, &status);
    return U_SUCCESS(status) && length > 0;
}

TEST(CodePage, EveryCharacterGoesOutAsTheConverterWritesIt) {
    // Going out is looked up in a table kept from the converter's answers: for every BMP
    // character, alone and in one long text, the bytes and the GBK test are the converter's.
    std::string all;
    for (char32_t codePoint = 0x80; codePoint < 0x10000; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        if (codePoint >= codepage::kByteEscapeFirst && codePoint < codepage::kByteEscapeFirst + 256)
            continue;  // kept bytes, checked above
        const std::string utf8 = Utf8Of(codePoint);
        ASSERT_EQ(codepage::FromUtf8(utf8), IcuConvert("GB18030", utf8))
            << std::hex << static_cast<uint32_t>(codePoint);
        ASSERT_EQ(codepage::FitsGbk(utf8), IcuHasInGbk(codePoint))
            << std::hex << static_cast<uint32_t>(codePoint);
        all += utf8;
        all += static_cast<char>('a' + codePoint % 26);
    }
    EXPECT_EQ(codepage::FromUtf8(all), IcuConvert("GB18030", all));
    // Characters of four bytes and malformed UTF-8 go the converter's way, beside the others.
    for (const std::string& text :
         {"新年" + Utf8Of(0x1F600) + "快乐", "贺卡" + Utf8Of(0x20000), std::string("贺\xC3卡"),
          std::string("卡\xED\xA0\x80"), std::string("\xE4\xBD"), std::string("a\xF0\x9F")})
        EXPECT_EQ(codepage::FromUtf8(text), IcuConvert("GB18030", text)) << text;
    EXPECT_EQ(codepage::FromUtf8("贺" + Utf8Of(0x1F600)), "\xba\xd8\x94\x39\xfc\x36");
    EXPECT_EQ(codepage::FromUtf8("贺\xEF\x9C\x81卡"), "\xba\xd8\x01\xbf\xa8");
    // Converting tells at once whether the text fits GBK.
    for (const std::string& text :
         {all, std::string("新年快乐 happy"), "新年" + Utf8Of(0x1F600), "新年" + Utf8Of(0xFEFF),
          std::string("贺\xC3卡"), std::string("ascii"), std::string("贺\xEF\x9C\x81卡")}) {
        bool fits = !codepage::FitsGbk(text);
        EXPECT_EQ(codepage::FromUtf8(text, fits), codepage::FromUtf8(text));
        EXPECT_EQ(fits, codepage::FitsGbk(text)) << text.substr(0, 40);
    }
    EXPECT_TRUE(codepage::FitsGbk("新年快乐 happy"));
    EXPECT_FALSE(codepage::FitsGbk("新年" + Utf8Of(0x1F600)));
    EXPECT_FALSE(codepage::FitsGbk("新年" + Utf8Of(0x20000)));
    EXPECT_FALSE(codepage::FitsGbk("新年" + Utf8Of(0xFEFF)));
}

TEST(Collation, CaseInsensitivePinyinAndDates) {
    TextList list(TextList::Order::Sorted);
    for (const char* item :
         {"zebra", "Apple", "apple", "中国", "北京", "2026/10/01|x", "2026/09/30|y", "Banana"}) {
        list.Add(item);
    }
    EXPECT_EQ(list.items(), (std::vector<std::string>{"2026/09/30|y", "2026/10/01|x", "Apple",
                                                      "apple", "Banana", "zebra", "北京", "中国"}));
    EXPECT_LT(collation::Compare("a", "B"), 0);
    EXPECT_EQ(collation::Compare("x", "x"), 0);
}

TEST(TextList, BulkAddMergesWithExistingItemsInOrder) {
    TextList list(TextList::Order::Sorted);
    list.Add("m");
    list.AddAll({"z", "a", "m"});
    EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "m", "m", "z"}));
    list.RemoveAt(1);
    list.RemoveAt(99);
    EXPECT_EQ(list.Add("b"), 1u);
    EXPECT_EQ(list.IndexOf("z"), 3);

    TextList added;
    added.AddAll({"z", "a"});
    added.InsertAt(1, "m");
    EXPECT_EQ(added.items(), (std::vector<std::string>{"z", "m", "a"}));
}

TEST(TextList, ReplacedItemKeepsItsPlaceAndNewItemsStillSort) {
    TextList list(TextList::Order::Sorted);
    list.AddAll({"b", "d", "f"});
    list.ReplaceAt(0, "z");
    list.ReplaceAt(3, "never");
    EXPECT_EQ(list.items(), (std::vector<std::string>{"z", "d", "f"}));
    // The replaced item's new key counts: "e" goes after "d" and before "f".
    EXPECT_EQ(list.Add("e"), 2u);
    EXPECT_EQ(list.Add("zz"), 4u);
}

TEST(Date, FormatAndParse) {
    EXPECT_EQ(FormatDate({2026, 3, 1}), "2026/03/01");
    EXPECT_EQ(ParseDate("2026/03/01"), (Date{2026, 3, 1}));
    EXPECT_EQ(ParseDate("2024/2/29"), (Date{2024, 2, 29}));
    for (const char* bad : {"", "2025/02/29", "2026-03-01", "2026/13/01", "2026/03/01 ", "x"}) {
        EXPECT_FALSE(ParseDate(bad)) << bad;
    }
}

}  // namespace
}  // namespace velmora
