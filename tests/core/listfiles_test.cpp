#include "core/listfiles.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;

TEST(ListText, SkipsBlankLinesAndKeepsEverythingElse) {
    const auto items = ParseListText("  a  \r\n\r\n   \r\n\tb\nc\rlast");
    EXPECT_EQ(items, (std::vector<std::string>{"  a  ", "\tb", "c\rlast"}));
    // A CR inside a record (a recipient that holds one) keeps the record whole.
    EXPECT_EQ(ParseListText("2026/01/01|s|a@x\rb@y;|n|\r\nz\n"),
              (std::vector<std::string>{"2026/01/01|s|a@x\rb@y;|n|", "z"}));
}

TEST(ListText, FormatEndsWithExtraLine) {
    TextList empty;
    EXPECT_EQ(FormatListText(empty), "\r\n");
    TextList two;
    two.Add("x");
    two.Add(" y ");
    EXPECT_EQ(FormatListText(two), "x\r\n y \r\n\r\n");
}

TEST(ListFiles, SaveThenLoadGivesTheSameLists) {
    TempDir temp;
    AppDir dir(temp.path());
    Lists lists;
    lists.outbox.Add("2026/03/01|你好|a@b.c;|");
    lists.categories.Add("新年");
    lists.categories.Add("生日");
    lists.tasks.Add("http://x/y.htm");
    lists.sites.Add(" spaced | http://s/ ");
    ASSERT_TRUE(SaveAllLists(dir, lists).empty());

    // Written under the write names, in the code page, with the extra CR LF.
    EXPECT_EQ(temp.Read("dat/List5.dat"), Gb("新年\r\n生日\r\n\r\n"));
    EXPECT_EQ(temp.Read("dat/List7.dat"), "\r\n");

    Lists loaded;
    LoadAllLists(dir, loaded);
    EXPECT_EQ(loaded.outbox.items(), lists.outbox.items());
    EXPECT_EQ(loaded.categories.items(), lists.categories.items());
    EXPECT_EQ(loaded.tasks.items(), lists.tasks.items());
    EXPECT_EQ(loaded.sites.items(), lists.sites.items());
    EXPECT_TRUE(loaded.contacts.empty());
}

TEST(ListFiles, ReadNameFindsFileWrittenInOtherLetterCase) {
    TempDir temp;
    temp.Write("DAT/LIST5.DAT", Gb("甲\r\n乙\r\n"));
    Lists lists;
    LoadAllLists(AppDir(temp.path()), lists);
    EXPECT_EQ(lists.categories.items(), (std::vector<std::string>{"甲", "乙"}));

    // The save goes to the file that is there, not to a second one.
    lists.categories.Add("丙");
    SaveAllLists(AppDir(temp.path()), lists);
    EXPECT_EQ(temp.Read("DAT/LIST5.DAT"), Gb("甲\r\n乙\r\n丙\r\n\r\n"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "dat"));
}

TEST(ListFiles, SortedListsComeBackSortedOthersInFileOrder) {
    TempDir temp;
    temp.Write("dat/list1.dat", "2026/12/01|b|\r\n2025/01/31|a|\r\n2026/02/10|c|\r\n");
    temp.Write("dat/list7.dat", Gb("张三|z@x\r\nbob|b@x\r\n李四|l@x\r\nAlice|a@x\r\n"));
    temp.Write("dat/list3.dat", "z|1\r\na|2\r\n");
    Lists lists;
    LoadAllLists(AppDir(temp.path()), lists);
    EXPECT_EQ(lists.outbox.items(),
              (std::vector<std::string>{"2025/01/31|a|", "2026/02/10|c|", "2026/12/01|b|"}));
    // Case-insensitive Latin order; Chinese by pinyin (li before zhang).
    EXPECT_EQ(lists.contacts.items(),
              (std::vector<std::string>{"Alice|a@x", "bob|b@x", "李四|l@x", "张三|z@x"}));
    EXPECT_EQ(lists.sites.items(), (std::vector<std::string>{"z|1", "a|2"}));
}

TEST(ListFiles, UndecodableBytesAndHugeLinesDoNotBreakLoading) {
    TempDir temp;
    const std::string huge(1 << 20, 'x');
    temp.Write("dat/list8.dat", std::string("ok\r\n\x81\xff\xfe bad\r\n") + huge + "\r\n");
    Lists lists;
    LoadAllLists(AppDir(temp.path()), lists);
    ASSERT_EQ(lists.greetings.size(), 3u);
    EXPECT_NE(lists.greetings.IndexOf(huge), -1);
}

// Found by fuzzing: bytes kept as they are (no code page text) were dropped when their
// characters fell at the end of the converter's buffer, so a save lost bytes nobody touched.
// Wherever such a run falls, the bytes come back.
TEST(ListFiles, KeptBytesSurviveAtEveryPlaceInALongLine) {
    const std::string kept = "\xf5\x30\xf2\x32\xff\x80";  // no GB18030 character
    for (size_t lead = 1000; lead < 1040; ++lead) {
        const std::string bytes = std::string(lead, 'a') + kept + "\r\n";
        const std::string text = codepage::ToUtf8(bytes);
        ASSERT_EQ(codepage::FromUtf8(text), bytes) << lead;
        TextList list;
        list.AddAll(ParseListText(text));
        ASSERT_EQ(codepage::FromUtf8(FormatListText(list)), bytes + "\r\n") << lead;
    }
}

TEST(ListFiles, MissingDatFolderIsCreatedOnSave) {
    TempDir temp;
    Lists lists;
    lists.greetings.Add("新年快乐");
    EXPECT_TRUE(SaveAllLists(AppDir(temp.path() / "fresh"), lists).empty());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "fresh/dat/List8.dat"));
}

}  // namespace
}  // namespace velmora
