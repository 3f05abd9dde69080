// Velmora as a user starts it, for the player benchmarks.
//   appbench startup APPDIR     the main window up, then its memory when idle
//   appbench card APPDIR ROW    then a double-click on card ROW of the first category: the time
//                               to the player's first painted frame, then the memory with it
//                               playing
// Settings go to $XDG_CONFIG_HOME; the script turns the update check off there.
#include <QApplication>
#include <QListView>
#include <QTest>

#include "benchsupport.h"
#include "harvest/browserscan.h"
#include "platform/qt/qtprogramparts.h"
#include "platform/qt/qtsettingsstore.h"
#include "program/program.h"
#include "support/doubles.h"
#include "ui/mainwindow.h"
#include "ui/startup.h"
#include "ui/widgetprompter.h"

int main(int argc, char** argv) {
    using namespace velmora;
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int row = argc > 3 ? std::atoi(argv[3]) : 0;
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    WidgetPrompter prompter;
    QtSettingsStore settings;
    MemorySecretStore secrets;
    QtProgramParts parts;
    Program program(AppDir(argv[2]), parts.Platform(settings, secrets, prompter));
    FixedBrowserAddresses browsers;
    StartUp startUp(
        program, [](const QUrl&) { return true; }, browsers);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        MainWindow* main = startUp.mainWindow();
        if (!main || !main->isVisible()) return;
        poll.stop();
        bench::Say("ready", 0);
        if (mode == QStringLiteral("startup")) {
            bench::MemoryThenQuit(1000);
            return;
        }
        // Settle as a user would before the click.
        QTimer::singleShot(1000, &app, [&, main] {
            auto* cards = main->findChild<QListView*>(QStringLiteral("cardList"));
            const QPoint at = cards->visualRect(cards->model()->index(row, 0)).center();
            QElapsedTimer elapsed;
            elapsed.start();
            QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(cards->viewport(), Qt::LeftButton, {}, at);
            auto* watch = new QTimer(&app);
            QObject::connect(watch, &QTimer::timeout, &app, [&program, elapsed, watch] {
                const PlayerState state = program.EnsureDesign().player().State();
                if (state == PlayerState::Loading) return;
                watch->stop();
                if (state != PlayerState::Playing) {
                    std::fprintf(stderr, "%s\n",
                                 program.EnsureDesign().player().StatusText().c_str());
                    QCoreApplication::exit(1);
                    return;
                }
                bench::Say("first_frame_ms", static_cast<double>(elapsed.elapsed()));
                bench::MemoryThenQuit(2000);
            });
            watch->start(1);
        });
    });
    poll.start(1);
    startUp.Run();
    QTimer::singleShot(90000, &app, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}
