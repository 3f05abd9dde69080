// The password in the desktop's secret store, and the fallback for the run when none answers.
#include "platform/qt/qtsecretstore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLocalServer>
#include <QSettings>

#include "core/mailaccount.h"
#include "platform/qt/qtsettingsstore.h"
#include "support/process.h"
#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

constexpr const char* kPassword = "Long and secret: 很长的密码 #1";

// Each case runs in a process of its own (ctest), so the D-Bus address is read fresh.
class NoSecretService : public testing::TestWithParam<const char*> {};

TEST_P(NoSecretService, KeepsThePasswordForTheRunOnly) {
    test::EnsureQtApp();
    test::TempDir temp;
    // A socket that takes connections and never says a word: a secret service that hangs.
    QLocalServer silent;
    const std::string kind = GetParam();
    if (kind == "silent") {
        ASSERT_TRUE(silent.listen(QString::fromStdString((temp.path() / "bus").string())));
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp.path() / "bus").string()).c_str(),
               1);
    } else if (kind == "missing") {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // The bounded wait brings every call back, the silent bus included.
    QtSecretStore store(500);
    EXPECT_FALSE(store.Persistent());
    EXPECT_EQ(store.ReadPassword(), std::nullopt);
    EXPECT_TRUE(store.WritePassword(kPassword));
    EXPECT_FALSE(store.Persistent());
    EXPECT_EQ(store.ReadPassword(), kPassword);
    // Another store (the next run) knows nothing of it.
    EXPECT_EQ(QtSecretStore(500).ReadPassword(), std::nullopt);
    store.DeletePassword();
    EXPECT_EQ(store.ReadPassword(), std::nullopt);

    // An old clear-text password is moved out of the settings all the same.
    QtSettingsStore settings(QString::fromStdString((temp.path() / "Velmora.conf").string()));
    settings.Write("form3", "txtpwa", "old-password");
    ASSERT_TRUE(settings.Sync());
    EXPECT_EQ(ReadMailAccount(settings, store).password, "old-password");
    ASSERT_TRUE(settings.Sync());
    EXPECT_EQ(temp.Read("Velmora.conf").find("old-password"), std::string::npos);
    EXPECT_EQ(store.ReadPassword(), "old-password");
}

INSTANTIATE_TEST_SUITE_P(Bus, NoSecretService, testing::Values("unset", "missing", "silent"));

// Runs inside a private D-Bus session with a keyring daemon of its own (below).
TEST(QtSecretStoreInSession, DISABLED_KeepsThePasswordAcrossStores) {
    test::EnsureQtApp();
    {
        QtSecretStore store;
        ASSERT_TRUE(store.Persistent());
        ASSERT_TRUE(store.WritePassword(kPassword));
        EXPECT_TRUE(store.Persistent());
    }
    {
        QtSecretStore store;
        EXPECT_EQ(store.ReadPassword(), kPassword);
        // Saving the account keeps the password out of the settings file.
        test::TempDir temp;
        const std::string ini = (temp.path() / "Velmora.conf").string();
        QtSettingsStore settings(QString::fromStdString(ini));
        settings.Write("form3", "txtpwa", "migrated-password");
        const MailAccount account = ReadMailAccount(settings, store);
        EXPECT_EQ(account.password, "migrated-password");
        EXPECT_TRUE(SaveMailAccount(settings, store, account));
        ASSERT_TRUE(settings.Sync());
        EXPECT_EQ(temp.Read("Velmora.conf").find("password"), std::string::npos);
    }
    {
        QtSecretStore store;
        EXPECT_EQ(store.ReadPassword(), "migrated-password");
        store.DeletePassword();
    }
    EXPECT_EQ(QtSecretStore().ReadPassword(), std::nullopt);
}

TEST(QtSecretStore, KeepsThePasswordInTheDesktopSecretStore) {
    if (test::RunCommand("command -v dbus-run-session >/dev/null && "
                         "command -v gnome-keyring-daemon >/dev/null") != 0)
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon on this machine";
    test::TempDir home;
    const std::string dir = home.path().string();
    // A keyring of its own, unlocked with a throwaway password, in a private session bus; the
    // user's own keyring is never touched.
    const std::string command =
        "cd '" + dir + "' && mkdir -p .cache .local/share/keyrings && HOME='" + dir +
        "' XDG_RUNTIME_DIR='" + dir +
        "' timeout 120 dbus-run-session -- sh -c '"
        "printf x | gnome-keyring-daemon --login >/dev/null 2>&1; "
        "eval $(gnome-keyring-daemon --start --components=secrets 2>/dev/null); "
        "exec /proc/" +
        std::to_string(getpid()) +
        "/exe --gtest_also_run_disabled_tests "
        "--gtest_filter=QtSecretStoreInSession.*' > '" +
        dir + "/child.log' 2>&1";
    const int status = test::RunCommand(command);
    EXPECT_EQ(status, 0) << home.Read("child.log");
}

}  // namespace
}  // namespace velmora
