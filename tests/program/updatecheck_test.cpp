/*
 * Checks the update check: the fetched page is cut after each "</a>" into six slots, and the sixth
 * link's text is searched for a version. That version is compared as a decimal number with the
 * running one, which these cases place at 1.02. Only a higher version brings the download
 * question, and the answer picks Download or Continue. A failed fetch asks nothing, and both
 * addresses come from the Update section of the settings.
 */
#include "program/updatecheck.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace velmora {
namespace {

// Each link line ends in "</a>\n", so the given texts fill the slots in order.
std::string Links(std::initializer_list<const char*> texts) {
    std::string page;
    for (const char* text : texts) page += std::string("<a href=\"/v\">") + text + "</a>\n";
    return page;
}

TEST(UpdateCheckTest, PageIsCutAfterEveryLinkEnd) {
    // Pieces past the sixth and text after the last "</a>" are dropped; missing slots stay empty.
    const UpdateSlots slots = SplitUpdatePage("a</a>b</a>c</a>d</a>e</a>f</a>g</a>tail");
    EXPECT_EQ(slots, (UpdateSlots{"a</a>", "b</a>", "c</a>", "d</a>", "e</a>", "f</a>"}));
    // The version text is the sixth slot with its "</a>" removed.
    EXPECT_EQ(LatestVersionText(slots), "f");
    EXPECT_EQ(SplitUpdatePage("x</a>only")[1], "");
    EXPECT_EQ(SplitUpdatePage("")[0], "");
}

// Digits after the point compare as a decimal fraction: "1.1" reads as 1.10, so it beats 1.02 but
// loses to 1.9. Leading and trailing zeros and an extra ".0" change nothing, and each case is also
// checked reversed for the opposite sign.
TEST(UpdateCheckTest, VersionsCompareAsDecimalNumbers) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.02", "1.02", 0},  {"1.03", "1.02", 1},  {"1.2", "1.02", 1},   {"1.1", "1.02", 1},
        {"1.1", "1.10", 0},   {"1.10", "1.9", -1},  {"2", "1.99", 1},     {"1.0.0", "1", 0},
        {"1.01", "1.02", -1}, {"1.020", "1.02", 0}, {"10.00", "9.99", 1}, {"01.5", "1.50", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(UpdateCheckTest, OnlyAHigherVersionInTheSixthLinkBringsTheOffer) {
    const struct {
        std::string page;
        bool offered;
    } cases[] = {
        {Links({"1", "2", "3", "4", "5", "1.02"}), false},
        {Links({"1", "2", "3", "4", "5", "Velmora V1.02 正式版"}), false},
        {Links({"1", "2", "3", "4", "5", "1.03"}), true},
        {Links({"1", "2", "3", "4", "5", "V1.1"}), true},  // 1.10
        {Links({"1", "2", "3", "4", "5", "最新版本 2.0"}), true},
        {Links({"1", "2", "3", "4", "5", "1.01"}), false},         // an older version is no offer
        {Links({"1", "2", "3", "4", "5", "1.03", "1.02"}), true},  // the seventh plays no part
        {Links({"1.05", "1.05", "1.05", "1.05", "1.05", "1.02"}), false},  // only the sixth counts
        // Fewer than six links: an empty page, a captive portal's page.
        {Links({"1", "2", "3", "4", "5"}) + "1.03", false},
        {"<html><body>Please log in to the Wi-Fi network</body></html>", false},
        {"", false},
        {Links({"1", "2", "3", "4", "5", "新版本"}), false},  // no version named
        {Links({"1", "2", "3", "4", "5", "2026"}), false},    // a number without a point
    };
    // After every check the first five slots are emptied and the sixth loses its "</a>". A version
    // needs a point, so "2026" is none.
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        UpdateSlots slots;
        EXPECT_EQ(FinishUpdateCheck(c.page, prompter, slots), UpdateDecision::Continue);
        EXPECT_EQ(prompter.asked().size(), c.offered ? 1u : 0u) << c.page;
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(slots[i], "") << c.page;
        EXPECT_EQ(slots[5].find("</a>"), std::string::npos);
    }
}

TEST(UpdateCheckTest, TheOfferDecidesBetweenDownloadAndGoingOn) {
    for (bool accept : {false, true}) {
        ScriptedPrompter prompter;
        prompter.QueueConfirm(accept);
        UpdateSlots slots;
        const auto decision =
            FinishUpdateCheck(Links({"1", "2", "3", "4", "5", "1.05"}), prompter, slots);
        EXPECT_EQ(decision, accept ? UpdateDecision::Download : UpdateDecision::Continue);
        ASSERT_EQ(prompter.asked().size(), 1u);
        EXPECT_EQ(prompter.asked()[0].message, "软件已经有新版本了，您希望下载新版本吗？");
        EXPECT_EQ(prompter.asked()[0].title, "版本更新提示");
        // The sixth slot begins with the newline that follows the fifth "</a>".
        EXPECT_EQ(slots[5], "\n<a href=\"/v\">1.05");
    }
}

TEST(UpdateCheckTest, FailedFetchAsksNothing) {
    ScriptedPrompter prompter;
    UpdateSlots slots{"a", "b", "c", "d", "e", "f"};
    // A failed fetch still empties the first five slots but leaves the sixth as it was.
    EXPECT_EQ(FinishUpdateCheck(std::nullopt, prompter, slots), UpdateDecision::Continue);
    EXPECT_TRUE(prompter.asked().empty());
    EXPECT_EQ(slots, (UpdateSlots{"", "", "", "", "", "f"}));
}

TEST(UpdateCheckTest, AddressesComeFromTheSettings) {
    MemorySettingsStore settings;
    EXPECT_EQ(UpdatePageAddress(settings), std::string(settings::kUpdatePage.defaultValue));
    EXPECT_EQ(DownloadPageAddress(settings), settings::kUpdateDownload.defaultValue);
    settings.Write("Update", "Page", "http://127.0.0.1:8080/kqvr/kqvr/heka/heka.htm");
    settings.Write("Update", "Download", "http://127.0.0.1:8080/");
    EXPECT_EQ(UpdatePageAddress(settings), "http://127.0.0.1:8080/kqvr/kqvr/heka/heka.htm");
    EXPECT_EQ(DownloadPageAddress(settings), "http://127.0.0.1:8080/");
    // A page address that is empty or only spaces turns the check off.
    for (const char* off : {"", "   "}) {
        settings.Write("Update", "Page", off);
        EXPECT_EQ(UpdatePageAddress(settings), std::nullopt) << "an empty page turns it off";
    }
}

}  // namespace
}  // namespace velmora
