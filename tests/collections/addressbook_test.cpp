/*
 * Tests two helpers that read bar-separated lines. InsertContact puts a contact line's nickname
 * and address into a card design. OpenSite opens the address after a site line's first bar. The
 * fixture makes its CardDesign only when InsertContact's factory callback first asks for one, and
 * it counts how many were made.
 */
#include "collections/addressbook.h"

#include <gtest/gtest.h>

#include <memory>

#include "collections/favouritesites.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using Items = std::vector<std::string>;

class AddressBookTest : public ::testing::Test {
  protected:
    AddressBookTest() {
        // The list is sorted, so the tests find entries by IndexOf, never by the order given here.
        contacts.AddAll({"小李|li@example.com", "Ann|ann|x@example.com", "lone@example.com"});
    }
    // The design is made on first use, so made tells whether an insert asked for it at all.
    CardDesign& Design() {
        if (!design) {
            design = std::make_unique<CardDesign>(dir, Date{2026, 1, 5}, "老张");
            ++made;
        }
        return *design;
    }
    bool Insert(int selected) {
        return InsertContact(contacts, selected, [this]() -> CardDesign& { return Design(); });
    }

    test::TempDir folder;
    AppDir dir{folder.path()};
    std::unique_ptr<CardDesign> design;
    int made = 0;
    TextList contacts{TextList::Order::Sorted};
};

TEST_F(AddressBookTest, InsertingSetsTheNicknameAndAppendsTheAddress) {
    // The list holds three entries, so -1, 3 and 99 are all out of range.
    for (int none : {-1, 3, 99}) EXPECT_FALSE(Insert(none));
    EXPECT_EQ(made, 0);  // no design is made for nothing

    const long li = contacts.IndexOf("小李|li@example.com");
    const long ann = contacts.IndexOf("Ann|ann|x@example.com");
    ASSERT_TRUE(Insert(static_cast<int>(li)));
    EXPECT_EQ(made, 1);
    int changes = 0;
    design->SetOnChanged([&] { ++changes; });
    ASSERT_TRUE(Insert(static_cast<int>(ann)));
    ASSERT_TRUE(Insert(static_cast<int>(ann)));
    // Each insert fires the change callback once, and the same contact inserted twice appends its
    // address twice.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(design->recipientNick(), "Ann");
    EXPECT_EQ(design->recipients(),
              (Items{"li@example.com", "ann|x@example.com", "ann|x@example.com"}));

    // A hand-written line without a bar is an address with no nickname.
    ASSERT_TRUE(Insert(static_cast<int>(contacts.IndexOf("lone@example.com"))));
    EXPECT_EQ(design->recipientNick(), "");
    EXPECT_EQ(design->recipients().back(), "lone@example.com");
}

TEST(FavouriteSitesTest, OpensTheAddressAfterTheFirstBar) {
    TextList sites;
    sites.AddAll({"Cards|http://cards.example/a|b?c=1", "http://bare.example/", "Blank|",
                  "Spaces|  ", "|http://noname.example/"});
    EXPECT_EQ(SiteAddress("n|http://x/"), "http://x/");
    RecordingAddressOpener opener;
    // Indexes -1 and 5 are out of range, and "Blank|" and "Spaces|  " have nothing but blanks
    // after the bar, so only three are opened. The bare line opens whole, and an empty nickname is
    // accepted.
    for (int selected = -1; selected <= 5; ++selected) OpenSite(sites, selected, opener);
    EXPECT_EQ(opener.opened(), (Items{"http://cards.example/a|b?c=1", "http://bare.example/",
                                      "http://noname.example/"}));
    // A valid index whose line has no address still counts as nothing selected.
    EXPECT_EQ(OpenSite(sites, 2, opener), OpenResult::NothingSelected);
    EXPECT_EQ(OpenSite(sites, 0, opener), OpenResult::Opened);
}

}  // namespace
}  // namespace velmora
