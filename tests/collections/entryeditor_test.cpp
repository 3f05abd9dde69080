/*
 * Tests the "name|address" entry split and the EntryEditor dialog model used to add or change
 * contacts and sites. The dialog is opened in one mode, its fields are set, and Ok returns an
 * Outcome. The Outcome holds a result, an optional ListChange naming its list, a refusal message
 * and any changes for the contact-dates list. The dialog does not edit lists itself; the fixture
 * applies each change and the tests inspect the lists afterwards.
 */
#include "collections/entryeditor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collections/contactdates.h"
#include "collections/twopartentry.h"
#include "core/listfiles.h"

namespace velmora {
namespace {

using Result = EntryEditor::OkResult;
using Items = std::vector<std::string>;

// Splits at the first "|" only and trims nothing. Without a bar the whole text is the address and
// hasBar is false.
TEST(TwoPartEntryTest, SplitsAtTheFirstBarOnly) {
    const struct {
        const char* entry;
        const char* name;
        const char* address;
        bool hasBar;
    } cases[] = {
        {"小李|li@example.com", "小李", "li@example.com", true},
        {"小李|li|x@example.com", "小李", "li|x@example.com", true},
        {" a | b ", " a ", " b ", true},
        {"|only@address", "", "only@address", true},
        {"name|", "name", "", true},
        {"no-bar@example.com", "", "no-bar@example.com", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        const TwoPartEntry entry = SplitTwoPartEntry(c.entry);
        EXPECT_EQ(entry.name, c.name) << c.entry;
        EXPECT_EQ(entry.address, c.address) << c.entry;
        EXPECT_EQ(entry.hasBar, c.hasBar) << c.entry;
    }
    // Joining puts one bar between the parts and keeps spaces and any bar inside the second part
    // as they are.
    EXPECT_EQ(JoinTwoPartEntry(" a ", "b|c"), " a |b|c");
}

// Contacts are kept sorted, giving Ann, bob and then 老王 at indexes 0 to 2. Sites keep the order
// they were added in.
class EntryEditorTest : public ::testing::Test {
  protected:
    EntryEditorTest() {
        contacts.AddAll({"老王|wang@example.com", "Ann|ann@example.com", "bob|bob@example.com"});
        sites.AddAll({"Zeta|http://z.example/", "Alpha|http://a.example/", "bare.example"});
    }
    // OK, with the change it asks for made in its list.
    Result Ok(int contact = -1, int site = -1) {
        const EntryEditor::Outcome outcome = dialog.Ok(contacts, contact, sites, site);
        // The change names its list, so it is applied to contacts or sites accordingly.
        if (outcome.change)
            ApplyChange(outcome.change->list == ListId::Contacts ? contacts : sites,
                        *outcome.change);
        return outcome.result;
    }

    EntryEditor dialog;
    TextList contacts{TextList::Order::Sorted};
    TextList sites{TextList::Order::Added};
};

TEST_F(EntryEditorTest, FreshDialogShowsItsLoadedCaptionsAndOkDoesNothing) {
    // A dialog never opened shows its loaded captions, which lack the colons the open modes use.
    // Ok ignores it even with both fields filled and valid indexes.
    EXPECT_FALSE(dialog.open());
    EXPECT_EQ(dialog.firstLabel(), "昵称");
    EXPECT_EQ(dialog.secondLabel(), "邮箱");
    EXPECT_EQ(dialog.okCaption(), "确定");
    dialog.SetFirstField("x");
    dialog.SetSecondField("y");
    EXPECT_EQ(Ok(0, 0), Result::Ignored);
    EXPECT_EQ(contacts.size(), 3u);
    EXPECT_EQ(sites.size(), 3u);
}

TEST_F(EntryEditorTest, AddingAContactGoesToItsSortedPlaceEveryTimeOkIsPressed) {
    dialog.SetFirstField("stale");
    // Opening clears the field that was set before it.
    dialog.OpenToAddContact();
    EXPECT_TRUE(dialog.open());
    EXPECT_EQ(dialog.firstLabel(), "昵称：");
    EXPECT_EQ(dialog.secondLabel(), "邮箱地址：");
    EXPECT_EQ(dialog.okCaption(), "增加");
    EXPECT_EQ(dialog.firstField(), "");
    EXPECT_EQ(dialog.secondField(), "");

    dialog.SetFirstField("carl ");
    dialog.SetSecondField(" carl@example.com ");
    // Fields are stored as typed, spaces included, and the new entry lands at its sorted place
    // between bob and 老王.
    EXPECT_EQ(Ok(), Result::Added);
    EXPECT_EQ(contacts.items(), (Items{"Ann|ann@example.com", "bob|bob@example.com",
                                       "carl | carl@example.com ", "老王|wang@example.com"}));
    // The dialog stays as it is; OK again adds the same contact once more.
    EXPECT_EQ(dialog.firstField(), "carl ");
    EXPECT_EQ(Ok(), Result::Added);
    // The duplicate goes in again. IndexOf finds the first copy at 2 and the second sits at 3.
    EXPECT_EQ(contacts.IndexOf("carl | carl@example.com "), 2);
    EXPECT_EQ(contacts[3], "carl | carl@example.com ");
    EXPECT_EQ(sites.size(), 3u);
}

TEST_F(EntryEditorTest, BlankFieldsAreRefusedSilently) {
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"", "a@example.com"}, {"name", ""}, {"   ", "a@example.com"}, {"name", "  "}};
    // Blank means empty or only spaces. Both modes answer Ignored rather than Refused and leave
    // the typed fields in place.
    for (const auto& c : cases) {
        for (bool site : {false, true}) {
            site ? dialog.OpenToAddSite() : dialog.OpenToAddContact();
            dialog.SetFirstField(c.first);
            dialog.SetSecondField(c.second);
            EXPECT_EQ(Ok(0, 0), Result::Ignored) << c.first << "|" << c.second;
            EXPECT_EQ(dialog.firstField(), c.first);
        }
    }
    EXPECT_EQ(contacts.size(), 3u);
    EXPECT_EQ(sites.size(), 3u);
}

TEST_F(EntryEditorTest, ChangingAContactReplacesTheEntrySelectedAtOkInPlace) {
    // With three contacts, -1 and 3 are out of range, so the dialog refuses to open and stays
    // closed.
    EXPECT_FALSE(dialog.OpenToChangeContact(contacts, -1));
    EXPECT_FALSE(dialog.OpenToChangeContact(contacts, 3));
    EXPECT_FALSE(dialog.open());

    ASSERT_TRUE(dialog.OpenToChangeContact(contacts, 1));  // bob
    EXPECT_EQ(dialog.firstLabel(), "昵称：");
    EXPECT_EQ(dialog.okCaption(), "修改");
    EXPECT_EQ(dialog.firstField(), "bob");
    EXPECT_EQ(dialog.secondField(), "bob@example.com");
    dialog.SetFirstField("Aaron");
    // The entry at the index passed to Ok is replaced where it stands.
    EXPECT_EQ(Ok(1), Result::Changed);
    // It keeps its place although "Aaron" sorts first, until the list file is read again.
    EXPECT_EQ(contacts.items(),
              (Items{"Ann|ann@example.com", "Aaron|bob@example.com", "老王|wang@example.com"}));
    // Writing the list out and reading it back re-sorts it, putting "Aaron" first.
    TextList reloaded(TextList::Order::Sorted);
    reloaded.AddAll(ParseListText(FormatListText(contacts)));
    EXPECT_EQ(reloaded.items(),
              (Items{"Aaron|bob@example.com", "Ann|ann@example.com", "老王|wang@example.com"}));
    // The user selected another contact meanwhile: that one is changed.
    EXPECT_EQ(Ok(2), Result::Changed);
    EXPECT_EQ(contacts[2], "Aaron|bob@example.com");
    // The selected contact was deleted meanwhile: nothing is changed or added.
    EXPECT_EQ(Ok(-1), Result::Ignored);
    EXPECT_EQ(contacts.items(),
              (Items{"Ann|ann@example.com", "Aaron|bob@example.com", "Aaron|bob@example.com"}));
}

// A "|" in a contact would move the split: the card would go to whatever follows it.
TEST_F(EntryEditorTest, AContactWithABarIsRefusedAndSaysWhichBox) {
    const struct {
        const char* nickname;
        const char* address;
        const char* message;
    } cases[] = {
        {"a|b", "x@example.com", entrytext::kBarInNickname},
        {"amy", "x@example.com|bob@example.com", entrytext::kBarInContact},
        {"|", "|", entrytext::kBarInNickname},
    };
    // The refusal names the box with the bar. When both boxes have one, the nickname is reported.
    for (const auto& c : cases) {
        dialog.OpenToAddContact();
        dialog.SetFirstField(c.nickname);
        dialog.SetSecondField(c.address);
        const auto outcome = dialog.Ok(contacts, -1, sites, -1);
        EXPECT_EQ(outcome.result, Result::Refused) << c.nickname << " " << c.address;
        EXPECT_FALSE(outcome.change.has_value());
        EXPECT_EQ(outcome.refusal, c.message);
    }
}

TEST_F(EntryEditorTest, SitesAreAppendedAndChangedInPlace) {
    dialog.OpenToAddSite();
    EXPECT_EQ(dialog.firstLabel(), "网站名称：");
    EXPECT_EQ(dialog.secondLabel(), "网址：");
    EXPECT_EQ(dialog.okCaption(), "增加");
    dialog.SetFirstField("Aardvark");
    dialog.SetSecondField("http://aa.example/");
    // A site is appended at the end whatever its name. The contact index given does not matter in
    // site mode.
    EXPECT_EQ(Ok(0, 0), Result::Added);
    EXPECT_EQ(sites.items().back(), "Aardvark|http://aa.example/");
    EXPECT_EQ(contacts.size(), 3u);

    ASSERT_TRUE(dialog.OpenToChangeSite(sites, 0));
    EXPECT_EQ(dialog.okCaption(), "修改");
    EXPECT_EQ(dialog.firstField(), "Zeta");
    dialog.SetSecondField("https://z.example/new");
    // Only the site index counts in site mode, so the -1 contact index changes nothing.
    EXPECT_EQ(Ok(-1, 0), Result::Changed);
    EXPECT_EQ(sites.items(), (Items{"Zeta|https://z.example/new", "Alpha|http://a.example/",
                                    "bare.example", "Aardvark|http://aa.example/"}));
}

TEST_F(EntryEditorTest, ChangingASiteWithoutABarKeepsTheNameField) {
    EXPECT_FALSE(dialog.OpenToChangeSite(sites, -1));
    ASSERT_TRUE(dialog.OpenToChangeSite(sites, 1));
    // Opening the bar-less "bare.example" leaves the name field as the previous open set it,
    // "Alpha", and puts the whole entry in the address field.
    ASSERT_TRUE(dialog.OpenToChangeSite(sites, 2));
    EXPECT_EQ(dialog.firstField(), "Alpha");
    EXPECT_EQ(dialog.secondField(), "bare.example");
    // A freshly loaded dialog has an empty name.
    dialog.Close();
    EXPECT_FALSE(dialog.open());
    ASSERT_TRUE(dialog.OpenToChangeSite(sites, 2));
    EXPECT_EQ(dialog.firstField(), "");
    EXPECT_EQ(dialog.secondField(), "bare.example");
    // A contact without a bar is all address.
    contacts.Add("lone@example.com");
    ASSERT_TRUE(dialog.OpenToChangeContact(contacts,
                                           static_cast<int>(contacts.IndexOf("lone@example.com"))));
    EXPECT_EQ(dialog.firstField(), "");
    EXPECT_EQ(dialog.secondField(), "lone@example.com");
}

TEST_F(EntryEditorTest, ModeIsTheOneLastOpenedAndCancelDropsEverything) {
    // The latest open decides the mode, so Ok with contact index 0 adds a site and leaves Ann
    // untouched.
    ASSERT_TRUE(dialog.OpenToChangeContact(contacts, 0));
    dialog.OpenToAddSite();  // reopened in place for a site
    dialog.SetFirstField("S");
    dialog.SetSecondField("http://s.example/");
    EXPECT_EQ(Ok(0, 0), Result::Added);
    EXPECT_EQ(sites.size(), 4u);
    EXPECT_EQ(contacts[0], "Ann|ann@example.com");

    // Close empties the fields and restores the loaded captions, after which Ok is ignored.
    dialog.Close();
    EXPECT_FALSE(dialog.open());
    EXPECT_EQ(dialog.firstField(), "");
    EXPECT_EQ(dialog.firstLabel(), "昵称");
    EXPECT_EQ(Ok(0, 0), Result::Ignored);
    EXPECT_EQ(sites.size(), 4u);
}

// A contact's dates go with its address: shown when it is opened, moved when its address changes,
// left to an address another entry still has.
TEST_F(EntryEditorTest, ContactDatesFollowTheContact) {
    TextList dates{TextList::Order::Sorted};
    dates.AddAll({"ANN@example.com|生日|1990/05/01", "wang@example.com|生日|农历08/15"});
    // Applies the contact change and then every date change, as the caller of Ok with a dates list
    // must.
    const auto ok = [&](int contact) {
        const EntryEditor::Outcome outcome = dialog.Ok(contacts, contact, sites, -1, dates);
        if (outcome.change) ApplyChange(contacts, *outcome.change);
        for (const ListChange& change : outcome.dateChanges) ApplyChange(dates, change);
        return outcome;
    };
    const auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };

    ASSERT_TRUE(
        dialog.OpenToChangeContact(contacts, contacts.IndexOf("Ann|ann@example.com"), dates));
    EXPECT_TRUE(dialog.showsDates());
    // The dates field shows the address's dates in DatesText form, one "name date" per line.
    EXPECT_EQ(dialog.datesField(), "生日 1990/05/01");
    dialog.SetSecondField("ann@new.example");
    dialog.SetDatesField("生日 1990/05/01\n结婚纪念日 2015/10/01");
    // The new address takes all the dates typed in the field, including the anniversary added
    // here. The old address keeps none.
    EXPECT_EQ(ok(contacts.IndexOf("Ann|ann@example.com")).result, Result::Changed);
    EXPECT_EQ(sorted(dates.items()),
              sorted({"ann@new.example|生日|1990/05/01", "ann@new.example|结婚纪念日|2015/10/01",
                      "wang@example.com|生日|农历08/15"}));

    // Two entries with one address: changing one leaves the dates to the other.
    contacts.Add("王先生|WANG@example.com");
    ASSERT_TRUE(
        dialog.OpenToChangeContact(contacts, contacts.IndexOf("老王|wang@example.com"), dates));
    // 王先生 still uses wang's address in another case, so wang's birthday stays with it. The emptied
    // dates field gives the new address no dates.
    dialog.SetSecondField("laowang@example.com");
    dialog.SetDatesField("");
    EXPECT_EQ(ok(contacts.IndexOf("老王|wang@example.com")).result, Result::Changed);
    EXPECT_EQ(DatesOf(dates, "wang@example.com").size(), 1u);
    EXPECT_TRUE(DatesOf(dates, "laowang@example.com").empty());

    // Dates that cannot be read refuse the contact, and nothing changes.
    dialog.OpenToAddContact();
    EXPECT_EQ(dialog.datesField(), "");
    dialog.SetFirstField("新");
    dialog.SetSecondField("new@example.com");
    dialog.SetDatesField("生日 02/30");
    // An unreadable date refuses the whole Ok; the message names the text and no contact is added.
    const auto refused = ok(-1);
    EXPECT_EQ(refused.result, Result::Refused);
    EXPECT_NE(refused.refusal.find("02/30"), std::string::npos) << refused.refusal;
    EXPECT_EQ(contacts.IndexOf("新|new@example.com"), -1);
    dialog.SetDatesField("02/28");
    // A date typed alone becomes a "生日" entry under the new address.
    EXPECT_EQ(ok(-1).result, Result::Added);
    EXPECT_EQ(DatesText(DatesOf(dates, "new@example.com")), "生日 02/28");

    // A site has no dates.
    dialog.OpenToAddSite();
    EXPECT_FALSE(dialog.showsDates());
}

}  // namespace
}  // namespace velmora
