#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace velmora::test {

// One application object for every Qt test of a program.
inline QCoreApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "velmora-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the time is up; gives the condition.
inline bool SpinUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    EnsureQtApp();
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

}  // namespace velmora::test
