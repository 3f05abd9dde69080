#include "harvest/firefoxsession.h"

#include <gtest/gtest.h>

#include "support/mozlz4.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::TempDir;

const char* kSession = R"({"version":["sessionrestore",1],"windows":[
  {"tabs":[{"entries":[{"url":"http://a/1.htm"},{"url":"http://a/2.htm"}],"index":2},
           {"entries":[{"url":"http://b/x.htm"}],"index":1}],"selected":1},
  {"tabs":[{"entries":[{"url":"http://c/old.htm"},{"url":"http://c/now.htm"},
                       {"url":"http://c/forward.htm"}],"index":2},
           {"entries":[{"url":"https://d/贺卡.htm"}],"index":1}],"selected":2}
 ],"_closedWindows":[{"tabs":[{"entries":[{"url":"http://closed/"}],"index":1}],"selected":1}]})";

TEST(FirefoxSession, SelectedTabsCurrentEntryOfEachWindow) {
    EXPECT_EQ(SessionWindowAddresses(kSession),
              (std::vector<std::string>{"http://a/2.htm", "https://d/贺卡.htm"}));
    const auto decoded = DecodeMozLz4(test::MozLz4File(kSession));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, kSession);
}

TEST(FirefoxSession, OddSessionsGiveWhatTheyCan) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        // Missing positions: the first tab, the last entry.
        {R"({"windows":[{"tabs":[{"entries":[{"url":"u1"},{"url":"u2"}]}]}]})", {"u2"}},
        // Positions out of range or of the wrong type.
        {R"({"windows":[{"tabs":[{"entries":[{"url":"u"}],"index":9}],"selected":1}]})", {"u"}},
        {R"({"windows":[{"tabs":[{"entries":[{"url":"u"}]}],"selected":7}]})", {}},
        {R"({"windows":[{"tabs":[{"entries":[{"url":"u"}]}],"selected":"1"}]})", {"u"}},
        {R"({"windows":[{"tabs":[]},{"tabs":[{"entries":[]}]},{"tabs":[{"entries":[{"url":5}]}]},
            7,{"tabs":[{"entries":[{"url":"kept"}]}]}]})",
         {"kept"}},
        {R"({"windows":{}})", {}},
        {R"([1,2,3])", {}},
        {R"({"windows":[{"tabs":[{"entries":[{"url":"u"})", {}},  // truncated
        {"", {}},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(SessionWindowAddresses(json), expected) << json;
    }
}

TEST(FirefoxSession, DamagedFilesDecodeToNothing) {
    const std::string good = test::MozLz4File(kSession);
    EXPECT_FALSE(DecodeMozLz4(""));
    EXPECT_FALSE(DecodeMozLz4("mozLz40"));
    EXPECT_FALSE(DecodeMozLz4(std::string("mozLz41\0", 8) + good.substr(8)));
    EXPECT_FALSE(DecodeMozLz4(good.substr(0, good.size() / 2)));  // truncated
    std::string wrongSize = good;
    wrongSize[8] = static_cast<char>(wrongSize[8] - 5);  // says fewer bytes than the block holds
    EXPECT_FALSE(DecodeMozLz4(wrongSize));
    std::string huge = good;
    huge[11] = '\x7F';  // claims about 2 GiB
    EXPECT_FALSE(DecodeMozLz4(huge));
    std::string garbage = good.substr(0, 12);
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    const auto decoded = DecodeMozLz4(garbage);  // never a crash; whatever comes out is no session
    if (decoded) {
        EXPECT_TRUE(SessionWindowAddresses(*decoded).empty());
    }
}

TEST(FirefoxSession, ProfilesIniOrderAndPaths) {
    const std::string ini =
        "[Install4F96D1932A9F858E]\r\nDefault=abc.default-release\r\n\r\n"
        "[Profile1]\r\nName=second\r\nIsRelative=1\r\nPath=Profiles/two\r\n\r\n"
        "[General]\r\nStartWithLastProfile=1\r\n"
        "[Profile0]\r\nName=first\r\nIsRelative=0\r\nPath=/abs/one\r\nDefault=1\r\n"
        "[Profile2]\r\nName=no path\r\n"
        "[BackgroundTasksProfiles]\r\nPath=ignored\r\n";
    EXPECT_EQ(
        ProfileFolders(ini, "/home/u/.mozilla/firefox"),
        (std::vector<std::filesystem::path>{"/home/u/.mozilla/firefox/Profiles/two", "/abs/one"}));
}

TEST(FirefoxSession, ReadsEveryProfileThatHasARecoveryFile) {
    TempDir home;
    const auto firefox = home.path() / ".mozilla" / "firefox";
    home.Write(".mozilla/firefox/profiles.ini",
               "[Profile0]\nPath=p0\nIsRelative=1\n[Profile1]\nPath=" +
                   (home.path() / "elsewhere").string() +
                   "\nIsRelative=0\n[Profile2]\nPath=missing\n[Profile3]\nPath=broken\n"
                   "[Profile4]\nPath=p0\n");
    home.Write(".mozilla/firefox/p0/sessionstore-backups/recovery.jsonlz4",
               test::MozLz4File(R"({"windows":[{"tabs":[{"entries":[{"url":"http://p0/"}]}]}]})"));
    home.Write("elsewhere/sessionstore-backups/recovery.jsonlz4",
               test::MozLz4File(R"({"windows":[{"tabs":[{"entries":[{"url":"http://p1/a"}]}]},
                                     {"tabs":[{"entries":[{"url":"http://p1/b"}]}]}]})"));
    home.Write(".mozilla/firefox/broken/sessionstore-backups/recovery.jsonlz4", "mozLz40\0junk");

    const FirefoxAddressSource source(
        FirefoxAddressSource::UserFolders(home.path(), home.path() / "config"));
    EXPECT_EQ(source.Addresses(),
              (std::vector<std::string>{"http://p0/", "http://p1/a", "http://p1/b"}));

    TempDir empty;
    EXPECT_TRUE(FirefoxAddressSource({empty.path()}).Addresses().empty());
}

}  // namespace
}  // namespace velmora
