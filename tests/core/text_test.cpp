// The code page, the list order and dates.
#include <gtest/gtest.h>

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
