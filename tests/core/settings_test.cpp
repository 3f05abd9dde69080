// The mail account, the domain list and the window position.
#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/mailaccount.h"
#include "core/windowposition.h"
#include "support/doubles.h"

namespace velmora {
namespace {

TEST(MailAccount, FirstRunDefaults) {
    MemorySettingsStore settings;
    MemorySecretStore secrets;
    const MailAccount account = ReadMailAccount(settings, secrets);
    EXPECT_EQ(account.userName, "");
    EXPECT_EQ(account.password, "");
    EXPECT_EQ(account.mailDomain, DomainList()[0].domain);
    EXPECT_EQ(account.smtpServer, DomainList()[0].server);
    EXPECT_EQ(account.nickname, "匿名");
}

TEST(MailAccount, ServerRule) {
    const auto& domains = DomainList();
    EXPECT_EQ(ServerForDomain(domains[0].domain), std::string("smtp.") + domains[0].domain);
    EXPECT_EQ(ServerForDomain(domains[1].domain), domains[1].domain);
    for (size_t i = 2; i < domains.size(); ++i)
        EXPECT_EQ(ServerForDomain(domains[i].domain), std::string("smtp.") + domains[i].domain);
    // Typed by hand, or in other letter case: "smtp." + the text.
    EXPECT_EQ(ServerForDomain("example.org"), "smtp.example.org");
    EXPECT_EQ(ServerForDomain("SOHU.COM"), "smtp.SOHU.COM");
}

TEST(MailAccount, PasswordLivesInTheSecretStoreOnly) {
    MemorySettingsStore settings;
    MemorySecretStore secrets;
    MailAccount account{"  zhang ", "qq.com", std::string(40, 'p'), "mail.qq.com:587", "小张"};
    EXPECT_TRUE(SaveMailAccount(settings, secrets, account));
    for (const auto& [key, value] : settings.values()) EXPECT_NE(value, account.password);
    EXPECT_EQ(ReadMailAccount(settings, secrets), account);
    EXPECT_EQ(SenderAddress(account), "zhang @qq.com");
}

TEST(MailAccount, OldClearTextPasswordIsMovedAndRemoved) {
    MemorySettingsStore settings;
    MemorySecretStore secrets;
    settings.Write("form3", "txtpwa", "secret8!");
    EXPECT_EQ(ReadMailAccount(settings, secrets).password, "secret8!");
    EXPECT_FALSE(settings.Read("form3", "txtpwa"));
    EXPECT_EQ(secrets.ReadPassword(), "secret8!");
}

TEST(WindowPosition, ParseTwips) {
    EXPECT_EQ(ParseTwips("1200"), 1200);
    EXPECT_EQ(ParseTwips("2.5"), 2);  // ties to even
    EXPECT_EQ(ParseTwips("3.5"), 4);
    EXPECT_EQ(ParseTwips("-7.6"), -8);
    EXPECT_EQ(ParseTwips("32767"), 32767);
    for (const char* absent : {"NULL", "", "abc", "12px", "32768", "1e9", "nan"}) {
        EXPECT_FALSE(ParseTwips(absent)) << absent;
    }
}

TEST(WindowPosition, FirstRunCentresWithTheInitialSize) {
    MemorySettingsStore settings;
    const WindowGeometry g = ReadWindowPosition(settings, 19200, 14400);
    EXPECT_EQ(g, (WindowGeometry{(19200 - 5490) / 2, (14400 - 4905) / 2, 5610, 5715}));
}

TEST(WindowPosition, StoredValuesRoundTrip) {
    MemorySettingsStore settings;
    SaveWindowPosition(settings, {300, 450, 9000, 7000});
    EXPECT_EQ(settings.Read("Position", "Left"), "300");
    EXPECT_EQ(ReadWindowPosition(settings, 19200, 14400), (WindowGeometry{300, 450, 9000, 7000}));
    // "NULL" counts as absent.
    settings.Write("Position", "Top", "NULL");
    EXPECT_EQ(ReadWindowPosition(settings, 19200, 14400).top, (14400 - 4905) / 2);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A stored size of nothing gives a window that is never shown, a place off the screen one that
// cannot be reached: both start where a first run would, on every later start too.
TEST(WindowPosition, UnusableStoredGeometryFallsBackToTheDefault) {
    const WindowGeometry first = {(19200 - 5490) / 2, (14400 - 4905) / 2, 5610, 5715};
    const struct {
        const char* left;
        const char* top;
        const char* width;
        const char* height;
        WindowGeometry expected;
    } cases[] = {
        {"300", "450", "0", "7000", {300, 450, 5610, 7000}},
        {"300", "450", "9000", "-15", {300, 450, 9000, 5715}},
        {"300", "450", "14", "7000", {300, 450, 5610, 7000}},  // less than a pixel
        {"1000", "450", "15", "7000", {1000, 450, 15, 7000}},
        {"30000", "450", "9000", "7000", first},                     // right of the screen
        {"-9000", "450", "6000", "7000", first},                     // left of it
        {"300", "-6000", "9000", "7000", first},                     // above it
        {"300", "14300", "9000", "7000", first},                     // below it
        {"-300", "-150", "9000", "7000", {-300, -150, 9000, 7000}},  // partly off: reachable
    };
    for (const auto& c : cases) {
        MemorySettingsStore settings;
        settings.Write("Position", "Left", c.left);
        settings.Write("Position", "Top", c.top);
        settings.Write("Position", "Width", c.width);
        settings.Write("Position", "Height", c.height);
        EXPECT_EQ(ReadWindowPosition(settings, 19200, 14400), c.expected)
            << c.left << " " << c.top << " " << c.width << " " << c.height;
    }
    // A second screen to the right of the first shows a window left there.
    MemorySettingsStore settings;
    SaveWindowPosition(settings, {25000, 450, 9000, 7000});
    const std::vector<WindowGeometry> twoScreens = {{0, 0, 19200, 14400}, {19200, 0, 19200, 14400}};
    EXPECT_EQ(ReadWindowPosition(settings, 19200, 14400, kMainWindowInitial, twoScreens),
              (WindowGeometry{25000, 450, 9000, 7000}));
    EXPECT_EQ(ReadWindowPosition(settings, 19200, 14400, kMainWindowInitial, {twoScreens[0]}),
              first);
}

}  // namespace
}  // namespace velmora
