/*
 * Tests how greeting text moves between its edit form, with CR LF breaks, and its stored form, a
 * single list line with <br> tags. It also tests the dialog that adds or changes a greeting, and
 * the helper that puts a listed greeting into a card design. The fixture sends each OK press
 * through Ok(), which applies any returned change to a sorted list.
 */
#include "collections/greetings.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/listfiles.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using Result = GreetingEditor::OkResult;
using Items = std::vector<std::string>;

TEST(GreetingTextTest, LineBreaksBecomeTagsAndComeBack) {
    const struct {
        const char* text;
        const char* stored;
        const char* restored;
    } cases[] = {
        {"一\r\n二\r\n三", "一<br>二<br>三", "一\r\n二\r\n三"},
        {"一\r\n二\r\n三\r\n", "一<br>二<br>三<br>", "一\r\n二\r\n三\r\n"},
        {"", "", ""},
        {"\r\n\r\n", "<br><br>", "\r\n\r\n"},
        // A tag typed as text comes back as a line break; other spellings stay.
        {"a<br>b", "a<br>b", "a\r\nb"},
        {"a<BR>b<br/>c<br", "a<BR>b<br/>c<br", "a<BR>b<br/>c<br"},
        // Lone CR and LF (pasted text) are line breaks too, so the list file keeps one line.
        {"a\nb\rc\n\rd", "a<br>b<br>c<br><br>d", "a\r\nb\r\nc\r\n\r\nd"},
    };
    // Each case is checked in both directions. The stored form must hold no CR or LF, since it
    // becomes one line of the list file.
    for (const auto& c : cases) {
        EXPECT_EQ(StoreGreeting(c.text), c.stored) << c.text;
        EXPECT_EQ(RestoreGreeting(c.stored), c.restored) << c.stored;
        EXPECT_EQ(StoreGreeting(c.text).find_first_of("\r\n"), std::string::npos);
    }
    // Only the complete tag in the middle matches. The unfinished "<br" before it and the ">"
    // after it stay as text.
    EXPECT_EQ(RestoreGreeting("<br<br>>"), "<br\r\n>");
}

class GreetingEditorTest : public ::testing::Test {
  protected:
    // The first entry holds a stored break, so opening it for a change shows the CR LF form.
    GreetingEditorTest() { greetings.AddAll({"b<br>two", "d", "f"}); }
    // OK, with the change it asks for made in the list.
    Result Ok(int selected) {
        const GreetingEditor::Outcome outcome = dialog.Ok(greetings, selected);
        // An ignored press carries no change, so the list is left untouched.
        if (outcome.change) ApplyChange(greetings, *outcome.change);
        return outcome.result;
    }
    GreetingEditor dialog;
    TextList greetings{TextList::Order::Sorted};
};

TEST_F(GreetingEditorTest, AddingStoresOneSortedEntryEachTimeOkIsPressed) {
    EXPECT_EQ(dialog.okCaption(), "确定");
    dialog.SetText("stale");
    dialog.OpenToAdd();
    EXPECT_TRUE(dialog.open());
    EXPECT_EQ(dialog.text(), "");
    EXPECT_EQ(dialog.okCaption(), "增加");
    dialog.SetText("e1\r\ne2\r\ne3");
    // Adding needs no selection and inserts in sorted place, between "d" and "f". The text stays
    // in the dialog, so the next press adds a duplicate.
    EXPECT_EQ(Ok(-1), Result::Added);
    EXPECT_EQ(greetings.items(), (Items{"b<br>two", "d", "e1<br>e2<br>e3", "f"}));
    EXPECT_EQ(dialog.text(), "e1\r\ne2\r\ne3");
    EXPECT_EQ(Ok(0), Result::Added);
    EXPECT_EQ(greetings[3], "e1<br>e2<br>e3");

    // Nothing is refused: an empty text is an empty entry.
    dialog.SetText("");
    EXPECT_EQ(Ok(-1), Result::Added);
    EXPECT_EQ(greetings[0], "");
    EXPECT_EQ(greetings.size(), 6u);

    // Each greeting is one line of the list file; the empty one is gone at the next reading.
    EXPECT_EQ(ParseListText(FormatListText(greetings)),
              (Items{"b<br>two", "d", "e1<br>e2<br>e3", "e1<br>e2<br>e3", "f"}));
}

TEST_F(GreetingEditorTest, ChangingReplacesTheGreetingSelectedAtOkInPlace) {
    // Indexes -1 and 3 fall outside the three entries, so the dialog does not open.
    for (int none : {-1, 3}) EXPECT_FALSE(dialog.OpenToChange(greetings, none));
    EXPECT_FALSE(dialog.open());
    ASSERT_TRUE(dialog.OpenToChange(greetings, 0));
    EXPECT_EQ(dialog.okCaption(), "修改");
    EXPECT_EQ(dialog.text(), "b\r\ntwo");
    dialog.SetText("z\r\nlast");
    EXPECT_EQ(Ok(0), Result::Changed);
    EXPECT_EQ(greetings.items(), (Items{"z<br>last", "d", "f"}));
    // The selection given at OK is replaced in place without re-sorting, even when this duplicates
    // another entry.
    EXPECT_EQ(Ok(2), Result::Changed);
    EXPECT_EQ(greetings.items(), (Items{"z<br>last", "d", "z<br>last"}));
    EXPECT_EQ(Ok(-1), Result::Ignored);
    EXPECT_EQ(greetings.size(), 3u);

    dialog.Close();
    EXPECT_FALSE(dialog.open());
    EXPECT_EQ(dialog.text(), "");
    // After Close the text is cleared, and every press is Ignored, even with a valid selection.
    EXPECT_EQ(Ok(0), Result::Ignored);
    EXPECT_EQ(greetings.size(), 3u);
}

TEST_F(GreetingEditorTest, InsertingReplacesTheDesignsWholeGreeting) {
    test::TempDir folder;
    AppDir dir(folder.path());
    std::unique_ptr<CardDesign> design;
    int made = 0;
    // The design is built lazily and counted, so the test can check it is only asked for when the
    // index is valid.
    auto get = [&]() -> CardDesign& {
        if (!design) {
            design = std::make_unique<CardDesign>(dir, Date{2026, 1, 5}, "老张");
            ++made;
        }
        return *design;
    };
    for (int none : {-1, 3}) EXPECT_FALSE(InsertGreeting(greetings, none, get));
    EXPECT_EQ(made, 0);

    ASSERT_TRUE(InsertGreeting(greetings, 0, get));
    EXPECT_EQ(made, 1);
    // The design receives the restored CR LF form, not the tags.
    EXPECT_EQ(design->greeting(), "b\r\ntwo");
    int changes = 0;
    // The callback is set after the first insert, so it counts only the second one, which reuses
    // the same design.
    design->SetOnChanged([&] { ++changes; });
    ASSERT_TRUE(InsertGreeting(greetings, 1, get));
    EXPECT_EQ(design->greeting(), "d");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace velmora
