#include "platform/qt/singleinstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

// A second program on the same data folder reaches the first and asks it to come to the front;
// one on another folder starts on its own.
TEST(SingleInstance, ASecondStartOnTheSameFolderHandsOver) {
    test::EnsureQtApp();
    test::TempDir folder;
    test::TempDir other;
    SingleInstance first(folder.path());
    EXPECT_FALSE(first.HandedOver(200)) << "nobody runs yet";
    ASSERT_TRUE(first.Listen());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    SingleInstance elsewhere(other.path());
    EXPECT_FALSE(elsewhere.HandedOver(200));

    // The second start runs in another process in life; here the first answers from the event
    // loop while the second waits, so the second asks from a timer.
    std::filesystem::create_directories(folder.path() / "dat");
    SingleInstance second(folder.path() / "dat" / "..");  // the same folder, written otherwise
    bool handedOver = false;
    QTimer::singleShot(0, [&] { handedOver = second.HandedOver(2000); });
    QElapsedTimer elapsed;
    elapsed.start();
    while (raised == 0 && elapsed.elapsed() < 3000) QCoreApplication::processEvents();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace velmora
