/*
 * Tests CardLibrary, which keeps a pair of files under heka for each category: a .nam file of card
 * names and a .htp file of addresses, with CRLF lines, and the names written through Gb. The
 * fixture builds the library on a temporary AppDir with a DataLock, a ListStore and a
 * ScriptedPrompter that queues answers and records every prompt. Tests drive the library the way
 * the window would, through Open, ClickCategory, StartMove and the prompt-driven create, rename
 * and delete calls. They then check both the lists in memory and the bytes on disk.
 */
#include "collections/cardlibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/doubles.h"
#include "support/storedlists.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::Gb;
using test::TempDir;
using Kind = ScriptedPrompter::Asked::Kind;
using Strings = std::vector<std::string>;

class CardLibraryTest : public ::testing::Test {
  protected:
    // Names go in through the stored list, the way the library reads categories, not through the
    // library itself.
    void Categories(std::initializer_list<const char*> names) {
        for (const char* name : names) categories.Add(name);
    }
    // A category's two files, their text in the code page.
    void Files(const std::string& category, const std::string& names, const std::string& urls) {
        // The paths come from NamesFile and AddressesFile, so the fixture follows the library's
        // own file naming.
        temp.Write(CardLibrary::NamesFile(category), Gb(names));
        temp.Write(CardLibrary::AddressesFile(category), Gb(urls));
    }
    std::string NamesOnDisk(const std::string& category) {
        return temp.Read(CardLibrary::NamesFile(category));
    }
    std::string UrlsOnDisk(const std::string& category) {
        return temp.Read(CardLibrary::AddressesFile(category));
    }
    // True when either file exists, so a pair written only in half also counts.
    bool HasFiles(const std::string& category) {
        return dir.Exists(CardLibrary::NamesFile(category)) ||
               dir.Exists(CardLibrary::AddressesFile(category));
    }

    // Members are built in declaration order: library needs dir, store, lock and prompter before
    // it, and categories needs library.
    TempDir temp;
    AppDir dir{temp.path()};
    DataLock lock{dir};
    ListStore store{dir, lock};
    ScriptedPrompter prompter;
    CardLibrary library{dir, store, lock, prompter};
    // The category list as the library shows it; a name added goes through the store.
    struct {
        CardLibrary& library;
        test::StoredList stored;
        void Add(const std::string& name) { stored.Add(name); }
        const std::vector<std::string>& items() const { return library.categories().items(); }
        size_t size() const { return library.categories().size(); }
    } categories{library, {store, ListId::Categories}};
};

TEST_F(CardLibraryTest, AnEmptyCategoryListGetsOneCategory) {
    library.Open();
    // Open on an empty list adds the default category 新类别 and selects it.
    EXPECT_EQ(categories.items(), Strings{"新类别"});
    EXPECT_EQ(library.currentCategory(), 0);
    EXPECT_TRUE(library.names().empty());
    EXPECT_FALSE(HasFiles("新类别"));  // no files until it is first saved
}

TEST_F(CardLibraryTest, FilesLoadWithoutBlankLinesAndSaveInTheirFormat) {
    Categories({"贺卡"});
    // Only the lines that are empty or white space alone are dropped. Leading spaces, trailing
    // spaces and tabs stay, and a last line without CRLF is still read.
    temp.Write("heka/贺卡.nam", Gb("  新年快乐 \r\n\r\n   \r\n\t生日\r\nlast"));
    temp.Write("heka/贺卡.htp", Gb("http://h/a.swf\r\n \r\nhttp://h/b.swf\r\nhttp://h/c.swf\r\n"));
    library.Open();
    EXPECT_EQ(library.names(), (Strings{"  新年快乐 ", "\t生日", "last"}));
    EXPECT_EQ(library.urls(), (Strings{"http://h/a.swf", "http://h/b.swf", "http://h/c.swf"}));
    ASSERT_TRUE(library.savelist5());
    // On save, every line ends in CRLF and one empty line follows at the end.
    EXPECT_EQ(NamesOnDisk("贺卡"), Gb("  新年快乐 \r\n\t生日\r\nlast\r\n\r\n"));
    EXPECT_EQ(UrlsOnDisk("贺卡"), "http://h/a.swf\r\nhttp://h/b.swf\r\nhttp://h/c.swf\r\n\r\n");
}

TEST_F(CardLibraryTest, BothFilesOrNone) {
    Categories({"a", "b"});
    // a has no .htp and b has no .nam; with one file of the pair missing, the category loads
    // empty.
    temp.Write("heka/a.nam", "x\r\n");
    temp.Write("heka/B.HTP", "http://h/x.swf\r\n");
    library.Open();
    EXPECT_TRUE(library.names().empty());
    library.OpenCategory(1);
    EXPECT_TRUE(library.urls().empty());
}

TEST_F(CardLibraryTest, FilesOfDifferentLengthsKeepEveryLine) {
    Categories({"a"});
    temp.Write("heka/a.nam", "one\r\ntwo\r\nthree\r\n");
    temp.Write("heka/a.htp", "http://h/1.swf\r\n");
    library.Open();
    // The shorter list is padded with empty entries, so three names and one address give three of
    // each, and card 2 has no movie.
    EXPECT_EQ(library.names().size(), library.urls().size());
    EXPECT_EQ(library.MovieFor(2), "");
    ASSERT_TRUE(library.savelist5());
    // Padding entries are blank and left out of each file on saving, so the names file keeps three
    // lines and the addresses file keeps one.
    EXPECT_EQ(NamesOnDisk("a"), "one\r\ntwo\r\nthree\r\n\r\n");
    EXPECT_EQ(UrlsOnDisk("a"), "http://h/1.swf\r\n\r\n");
}

// Blank entries are left out of each file on its own: a card added after one must still find
// its own name when the files are read again, and no line already in the files is lost.
TEST_F(CardLibraryTest, AddedCardsKeepTheirNamesThroughTheFiles) {
    // Each case gives both files, the card to append, and the lists expected when a fresh library
    // reads the category again.
    struct Case {
        const char* label;
        const char* names;
        const char* urls;
        const char* addedName;
        const char* addedUrl;
        Strings namesAfter;  // the category read again
        Strings urlsAfter;
    } cases[] = {
        {"names without addresses",
         "one\r\ntwo\r\nthree\r\n",
         "http://h/1.swf\r\n",
         "n.swf",
         "http://h/n.swf",
         {"one", "n.swf", "two", "three"},
         {"http://h/1.swf", "http://h/n.swf", "", ""}},
        {"addresses without names",
         "one\r\n",
         "http://h/1.swf\r\nhttp://h/2.swf\r\n",
         "n.swf",
         "http://h/n.swf",
         {"one", "http://h/2.swf", "n.swf"},
         {"http://h/1.swf", "http://h/2.swf", "http://h/n.swf"}},
        {"a blank name",
         "one\r\n",
         "http://h/1.swf\r\n",
         "  ",
         "http://cards.swf",
         {"one", "http://cards.swf"},
         {"http://h/1.swf", "http://cards.swf"}},
    };
    // Each case has its own folder, lock and store, so no case sees another's files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir folder;
        AppDir cardDir{folder.path()};
        DataLock cardLock{cardDir};
        ListStore cardStore{cardDir, cardLock};
        test::StoredList(cardStore, ListId::Categories).Add("a");
        CardLibrary cards{cardDir, cardStore, cardLock, prompter};
        folder.Write("heka/a.nam", c.names);
        folder.Write("heka/a.htp", c.urls);
        cards.Open();
        // The expected lists show where the card goes: right after the last card that has an
        // address, ahead of any names without one.
        ASSERT_TRUE(cards.AppendCard(c.addedName, c.addedUrl));
        ASSERT_TRUE(cards.AppendCard("last.swf", "http://h/last.swf"));
        CardLibrary reread{cardDir, cardStore, cardLock, prompter};
        reread.Open();
        Strings names = c.namesAfter;
        Strings urls = c.urlsAfter;
        // The second card goes in after the first, ahead of names that have no address.
        const auto at = std::find(urls.begin(), urls.end(), c.addedUrl) - urls.begin() + 1;
        names.insert(names.begin() + at, "last.swf");
        urls.insert(urls.begin() + at, "http://h/last.swf");
        EXPECT_EQ(reread.names(), names);
        EXPECT_EQ(reread.urls(), urls);
    }

    // A card moved into a category whose names outnumber its addresses.
    Categories({"from", "to"});
    Files("from", "moved\r\n", "http://h/m.swf\r\n");
    Files("to", "t1\r\nt2\r\n", "http://h/t1.swf\r\n");
    library.Open();
    library.StartMove(0);
    // The move ends on the click of another category while a card is still selected.
    library.ClickCategory(1, 0);
    // The move does not change the current category, so b is opened by hand to read it.
    library.OpenCategory(1);
    EXPECT_EQ(library.names(), (Strings{"t1", "moved", "t2"}));
    EXPECT_EQ(library.urls(), (Strings{"http://h/t1.swf", "http://h/m.swf", ""}));
}

TEST_F(CardLibraryTest, SwitchingRewritesTheCategoryLeft) {
    Categories({"a", "b", "c"});
    // a has blank lines in its names and no final CRLF in either file.
    temp.Write("heka/a.nam", "n1\r\n\r\n\r\nn2");
    temp.Write("heka/a.htp", "u1\r\nu2");
    temp.Write("heka/b.nam", "m1\r\n");
    temp.Write("heka/b.htp", "v1\r\n");
    library.Open();
    // Leaving a rewrites it in the saved format: the blank lines read in are gone, and each file
    // ends in CRLF plus an empty line.
    library.ClickCategory(1, std::nullopt);
    EXPECT_EQ(library.currentCategory(), 1);
    EXPECT_EQ(library.names(), Strings{"m1"});
    EXPECT_EQ(NamesOnDisk("a"), "n1\r\nn2\r\n\r\n");
    EXPECT_EQ(UrlsOnDisk("a"), "u1\r\nu2\r\n\r\n");
    // A category never visited gets its files when it is left.
    library.ClickCategory(2, std::nullopt);
    EXPECT_FALSE(HasFiles("c"));
    library.ClickCategory(0, std::nullopt);
    // An empty category is written as a single CRLF in each file.
    EXPECT_EQ(NamesOnDisk("c"), "\r\n");
    EXPECT_EQ(UrlsOnDisk("c"), "\r\n");
    // Clicking the current category or nothing changes nothing.
    library.ClickCategory(0, std::nullopt);
    library.ClickCategory(std::nullopt, std::nullopt);
    // Index 9 is past the three categories.
    library.ClickCategory(9, std::nullopt);
    EXPECT_EQ(library.currentCategory(), 0);
}

TEST_F(CardLibraryTest, MovingACardWritesBothCategories) {
    Categories({"a", "b"});
    Files("a", "n1\r\nn2\r\nn3\r\n", "u1\r\nu2\r\nu3\r\n");
    Files("b", "m1\r\n", "v1\r\n");
    library.Open();
    // With no card selected, no move starts.
    library.StartMove(std::nullopt);
    EXPECT_FALSE(library.moving());
    library.StartMove(0);
    library.StartMove(1);  // restarted with the card selected now
    EXPECT_TRUE(library.moving());
    EXPECT_EQ(library.moveMarkerText(), "n2");
    // The card leaves a, is appended to b after m1, both pairs are rewritten, and b becomes the
    // current category.
    library.ClickCategory(1, 1);
    EXPECT_FALSE(library.moving());
    EXPECT_EQ(library.names(), (Strings{"m1", "n2"}));
    EXPECT_EQ(NamesOnDisk("a"), "n1\r\nn3\r\n\r\n");
    EXPECT_EQ(UrlsOnDisk("a"), "u1\r\nu3\r\n\r\n");
    EXPECT_EQ(NamesOnDisk("b"), "m1\r\nn2\r\n\r\n");
    EXPECT_EQ(UrlsOnDisk("b"), "v1\r\nu2\r\n\r\n");
}

TEST_F(CardLibraryTest, CancelledMovesWriteNothing) {
    Categories({"a", "b"});
    library.Open();
    ASSERT_TRUE(library.AppendCard("n", "u"));
    // The sentinel overwrites a.nam, so any later write of a would show.
    temp.Write("heka/a.nam", "sentinel");
    library.StartMove(0);
    // A click on the category that holds the card ends the move without writing.
    library.ClickCategory(0, 0);  // the current category
    EXPECT_FALSE(library.moving());
    library.StartMove(0);
    library.CancelMove();  // a click on the card list
    EXPECT_FALSE(library.moving());
    EXPECT_EQ(temp.Read("heka/a.nam"), "sentinel");
    // Without a selected card, a switch during a move moves nothing.
    library.StartMove(0);
    // The switch to b still happens, but nothing moves into it.
    library.ClickCategory(1, std::nullopt);
    EXPECT_TRUE(library.names().empty());
}

// The receiving category is written first: when it cannot be, the card stays where it was, in
// both files and on the screen, and the user is told.
TEST_F(CardLibraryTest, AMoveIntoACategoryThatCannotBeWrittenChangesNothing) {
    Categories({"a", "b"});
    Files("a", "n1\r\nn2\r\n", "u1\r\nu2\r\n");
    // A directory in place of b.nam makes every write of b fail.
    std::filesystem::create_directories(temp.path() / "heka" / "b.nam");  // cannot be a file
    library.Open();
    library.StartMove(0);
    library.ClickCategory(1, 0);
    // The failed move leaves a current, with its lists and files as they were.
    EXPECT_EQ(library.currentCategory(), 0);
    EXPECT_EQ(library.names(), (Strings{"n1", "n2"}));
    EXPECT_EQ(library.urls(), (Strings{"u1", "u2"}));
    EXPECT_EQ(NamesOnDisk("a"), "n1\r\nn2\r\n");
    EXPECT_FALSE(library.moving());
    ASSERT_FALSE(prompter.asked().empty());
    // rfind(prefix, 0) == 0 checks that the message starts with kSaveFailed followed by the
    // category name.
    EXPECT_EQ(prompter.asked().back().message.rfind(std::string(CardLibrary::kSaveFailed) + "b", 0),
              0u);

    // A name too long for a file name is refused when it is typed.
    prompter.ClearAsked();
    // 253 bytes is over the limit.
    EXPECT_EQ(library.CreateCategoryNamed(std::string(253, 'x')), CardLibrary::NameCheck::TooLong);
    std::string tooLong(100, 'x');
    // 年 is three bytes in UTF-8, so 100 + 60 × 3 = 280 bytes.
    for (int i = 0; i < 60; ++i) tooLong += "年";  // 280 bytes
    prompter.QueueAnswer(tooLong);
    // The rename prompt refuses the name and leaves the list as it was.
    library.RenameCategory(1);
    EXPECT_EQ(prompter.asked().back().message, CardLibrary::kCategoryNameTooLong);
    EXPECT_EQ(categories.items(), (Strings{"a", "b"}));

    // The longest name taken is one whose files, temporary names included, can be written.
    const std::string longest(CardLibrary::kMaxNameBytes, 'y');
    ASSERT_EQ(library.CreateCategoryNamed(longest), CardLibrary::NameCheck::Ok);
    // kMaxNameBytes is the exact limit: one more byte is refused.
    EXPECT_EQ(library.CreateCategoryNamed(longest + "y"), CardLibrary::NameCheck::TooLong);
    library.StartMove(0);
    // IndexOf finds where the new category sits; the move then writes both the long-named pair and
    // a.
    library.ClickCategory(static_cast<size_t>(library.categories().IndexOf(longest)), 0);
    EXPECT_EQ(NamesOnDisk(longest), "n1\r\n\r\n");
    EXPECT_EQ(NamesOnDisk("a"), "n2\r\n\r\n");
}

// Names that differ in letter case only would share one pair of files.
TEST_F(CardLibraryTest, CategoryNamesCompareWithoutLetterCase) {
    Categories({"abc", "新年"});
    library.Open();
    // Create trims the answer, so " ABC " matches abc.
    EXPECT_EQ(library.CreateCategoryNamed(" ABC "), CardLibrary::NameCheck::Duplicate);
    prompter.QueueAnswer("Abc");
    // Renaming 新年 to Abc collides with abc.
    library.RenameCategory(1);
    EXPECT_EQ(prompter.asked().back().message, CardLibrary::kDuplicateCategory);
    EXPECT_EQ(categories.items(), (Strings{"abc", "新年"}));
}

TEST_F(CardLibraryTest, DeleteClearAndRenameCards) {
    Categories({"a"});
    Files("a", "n1\r\nn2\r\n", "u1\r\nu2\r\n");
    library.Open();
    // No selection and an out-of-range index both do nothing.
    library.DeleteCard(std::nullopt);
    library.DeleteCard(5);
    EXPECT_EQ(library.names().size(), 2u);
    // A delete writes both files at once.
    library.DeleteCard(0);
    EXPECT_EQ(NamesOnDisk("a"), "n2\r\n\r\n");
    EXPECT_EQ(UrlsOnDisk("a"), "u2\r\n\r\n");

    // The two answers are used in order by the next two RenameCard calls.
    prompter.QueueAnswer("  ");
    prompter.QueueAnswer(" 新 名 ");
    library.RenameCard(0);  // blank: nothing
    EXPECT_EQ(library.names(), Strings{"n2"});
    // A name that is not blank is kept as typed, inner and outer spaces included.
    library.RenameCard(0);
    EXPECT_EQ(library.names(), Strings{" 新 名 "});
    EXPECT_EQ(NamesOnDisk("a"), Gb(" 新 名 \r\n\r\n"));
    // The blank answer brought no message of its own: only the two Ask prompts were made.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].message, "请输入贺卡名称：");
    EXPECT_EQ(prompter.asked()[0].title, "修改名称");
    EXPECT_EQ(prompter.asked()[0].defaultAnswer, "n2");

    library.ClearCards();
    EXPECT_EQ(NamesOnDisk("a"), "\r\n");
    EXPECT_EQ(UrlsOnDisk("a"), "\r\n");
    temp.Write("heka/a.nam", "sentinel");
    // The sentinel shows that clearing an empty category writes nothing.
    library.ClearCards();  // already empty: nothing written
    EXPECT_EQ(temp.Read("heka/a.nam"), "sentinel");
}

TEST_F(CardLibraryTest, OpeningACardAndTheTooltip) {
    Categories({"a"});
    Files("a", "n1\r\n", "http://h/1.swf\r\n");
    library.Open();
    EXPECT_EQ(library.MovieFor(0), "http://h/1.swf");
    // With no card selected, MovieFor gives a fixed text that is not empty, unlike a card without
    // an address.
    EXPECT_EQ(library.MovieFor(std::nullopt), "' ");
    EXPECT_EQ(library.CardTooltip(0), "保存路径为：http://h/1.swf");
    // Index 1 is past the only card, so there is no tooltip.
    EXPECT_EQ(library.CardTooltip(1), "");
}

TEST_F(CardLibraryTest, CreatingCategories) {
    Categories({"甲"});
    library.Open();
    // The answers are empty, blank, 甲 with spaces around it (a duplicate once trimmed) and 乙 with
    // spaces around it, which is taken trimmed.
    for (const char* answer : {"", "   ", " 甲 ", " 乙 "}) prompter.QueueAnswer(answer);
    for (int i = 0; i < 4; ++i) library.CreateCategory();
    EXPECT_EQ(categories.items(), (Strings{"甲", "乙"}));
    // Four Asks plus one Inform, at index 3, for the duplicate; the empty and blank answers are
    // dropped without a message.
    ASSERT_EQ(prompter.asked().size(), 5u);
    EXPECT_EQ(prompter.asked()[0].message, "请输入新贺卡类别名：");
    EXPECT_EQ(prompter.asked()[0].title, "新增类别");
    EXPECT_EQ(prompter.asked()[0].defaultAnswer, "新类别");
    EXPECT_EQ(prompter.asked()[3].kind, Kind::Inform);
    EXPECT_EQ(prompter.asked()[3].message, "列表中已经有了该类别！");
    EXPECT_EQ(prompter.asked()[3].title, "Velmora");
    // The new category is not made current and gets no files.
    EXPECT_EQ(library.currentCategory(), 0);
    EXPECT_FALSE(HasFiles("乙"));
}

TEST_F(CardLibraryTest, NamesThatWouldLeaveTheFolderAreRefused) {
    Categories({"a"});
    library.Open();
    // What the folder holds before: nothing of it may change.
    auto snapshot = [this] {
        // Each regular file under the folder, keyed by path, maps to its bytes.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
            if (entry.is_regular_file())
                files[entry.path().string()] =
                    temp.Read(std::filesystem::relative(entry.path(), temp.path()).string());
        }
        return files;
    };
    const auto before = snapshot();
    // The names hold path separators, dot names, a drive colon or control characters.
    const char* unsafe[] = {"../x", "..",   ".", "a/b", "a\\b", "c:", "../../dat/list1",
                            "a\tb", "a\x7f"};
    for (const char* name : unsafe) {
        SCOPED_TRACE(name);
        prompter.ClearAsked();
        prompter.QueueAnswer(name);
        library.CreateCategory();
        // Two prompts each time: the Ask, then the refusal.
        ASSERT_EQ(prompter.asked().size(), 2u);
        EXPECT_EQ(prompter.asked()[1].message, CardLibrary::kUnsafeCategoryName);
        // CreateCategoryNamed, which takes no prompt, refuses the same names.
        EXPECT_EQ(library.CreateCategoryNamed(name), CardLibrary::NameCheck::Unsafe);

        prompter.ClearAsked();
        prompter.QueueAnswer(name);
        library.RenameCategory(0);
        ASSERT_EQ(prompter.asked().size(), 2u);
        EXPECT_EQ(prompter.asked()[1].message, CardLibrary::kUnsafeCategoryName);
    }
    EXPECT_EQ(categories.items(), Strings{"a"});
    // Nothing was written anywhere.
    EXPECT_EQ(snapshot(), before);

    // A name read from the list file that cannot be a file name is never opened.
    categories.Add("../escape");
    // A bad name can still arrive through the list file. The library then refuses to touch its
    // files, so AppendCard and savelist5 fail, and nothing appears outside the folder.
    library.OpenCategory(1);
    EXPECT_FALSE(library.AppendCard("n", "u"));
    EXPECT_FALSE(library.savelist5());
    EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "escape.nam"));
}

TEST_F(CardLibraryTest, DeletingCategories) {
    Categories({"a"});
    library.Open();
    // The last category cannot be deleted.
    library.DeleteCategory(0);
    EXPECT_EQ(prompter.asked().back().message, "对不起，贺卡列表不能为空！");
    EXPECT_EQ(categories.size(), 1u);

    categories.Add("b");
    categories.Add("c");
    Files("b", "kept\r\n", "http://h/k.swf\r\n");
    // c is current, and b is deleted from before it.
    library.OpenCategory(2);
    prompter.ClearAsked();
    prompter.QueueConfirm(false);
    library.DeleteCategory(1);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, Kind::Confirm);
    EXPECT_EQ(prompter.asked()[0].message, "你确定删除b类别吗？");
    EXPECT_EQ(prompter.asked()[0].title, "删除类别");
    EXPECT_EQ(categories.size(), 3u);

    prompter.QueueConfirm(true);
    library.DeleteCategory(1);
    EXPECT_EQ(categories.items(), (Strings{"a", "c"}));
    // After the delete, the current index is 0, not c's new index 1.
    EXPECT_EQ(library.currentCategory(), 0);
    // Deleting a category leaves its files on disk.
    EXPECT_TRUE(HasFiles("b"));  // kept
    library.DeleteCategory(std::nullopt);

    // Created again, it shows its cards again.
    ASSERT_EQ(library.CreateCategoryNamed("b"), CardLibrary::NameCheck::Ok);
    // b comes back at index 2, and its kept files load again.
    library.ClickCategory(2, std::nullopt);
    EXPECT_EQ(library.names(), Strings{"kept"});
}

TEST_F(CardLibraryTest, RenamingCategories) {
    Categories({"a", "b"});
    Files("a", "n1\r\n", "u1\r\n");
    library.Open();

    // The unchanged name counts as a duplicate of itself.
    prompter.QueueAnswer("a");  // unchanged: a duplicate
    library.RenameCategory(0);
    EXPECT_EQ(prompter.asked().back().message, "列表中已经有了该类别！");
    EXPECT_EQ(prompter.asked()[0].message, "请输入要修改的名称");
    EXPECT_EQ(prompter.asked()[0].title, "修改名称");
    EXPECT_EQ(prompter.asked()[0].defaultAnswer, "a");
    // An empty answer, which is what Cancel returns, leaves the name as it is.
    prompter.QueueAnswer("");  // Cancel keeps the name
    library.RenameCategory(0);
    library.RenameCategory(std::nullopt);
    EXPECT_EQ(categories.items(), (Strings{"a", "b"}));

    // Rename does not trim, unlike create, so "b " differs from "b".
    prompter.QueueAnswer("b ");  // not trimmed, so no duplicate
    library.RenameCategory(0);
    EXPECT_EQ(categories.items(), (Strings{"b ", "b"}));
    EXPECT_FALSE(HasFiles("a"));
    // The files are moved, not rewritten, so they lack the empty last line that a save adds.
    EXPECT_EQ(NamesOnDisk("b "), "n1\r\n");
    // The current category is saved under its new name.
    ASSERT_TRUE(library.AppendCard("n2", "u2"));
    EXPECT_EQ(NamesOnDisk("b "), "n1\r\nn2\r\n\r\n");

    // A category without files takes the new name only.
    prompter.QueueAnswer("新");
    // b has no files, so only the list changes.
    library.RenameCategory(1);
    EXPECT_EQ(categories.items(), (Strings{"b ", "新"}));
    EXPECT_FALSE(HasFiles("新"));
}

TEST_F(CardLibraryTest, RenamingNeverOverwritesKeptFiles) {
    Categories({"a", "b"});
    Files("a", "mine\r\n", "u-mine\r\n");
    // A pair of files with no category in the list.
    Files("old", "kept\r\n", "u-kept\r\n");  // left by a deleted category
    library.Open();
    prompter.QueueAnswer("old");
    // a has files of its own, so taking a name whose files exist is refused, and neither pair
    // changes.
    library.RenameCategory(0);
    EXPECT_EQ(prompter.asked().back().message, CardLibrary::kRenameTargetExists);
    EXPECT_EQ(categories.items(), (Strings{"a", "b"}));
    EXPECT_EQ(NamesOnDisk("a"), "mine\r\n");
    EXPECT_EQ(NamesOnDisk("old"), "kept\r\n");

    // A category without files of its own may take the kept ones.
    prompter.QueueAnswer("old");
    // b has no files, so it takes the name and, with it, the files already there.
    library.RenameCategory(1);
    EXPECT_EQ(categories.items(), (Strings{"a", "old"}));
    library.ClickCategory(1, std::nullopt);
    EXPECT_EQ(library.names(), Strings{"kept"});
}

TEST_F(CardLibraryTest, RenamingInAnotherLetterCaseRenamesTheFiles) {
    Categories({"abc"});
    Files("abc", "n\r\n", "u\r\n");
    library.Open();
    prompter.QueueAnswer("ABC");
    // A rename that changes letter case only is allowed, and the files on disk take the new case.
    library.RenameCategory(0);
    EXPECT_EQ(categories.items(), Strings{"ABC"});
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "heka" / "ABC.nam"));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "heka" / "ABC.htp"));
    // loadlist5 reads the current category again from the renamed files.
    library.loadlist5();
    EXPECT_EQ(library.names(), Strings{"n"});
}

}  // namespace
}  // namespace velmora
