// Velmora as a user starts it, for the player benchmarks.
//   appbench startup APPDIR     the main window up, then its memory when idle
//   appbench card APPDIR ROW [NEXT]
//                               then a double-click on card ROW of the first category: the time
//                               to the card's picture on screen (when it has one) and to the
//                               player's first painted frame, then the memory with it playing;
//                               with NEXT, then the time from a double-click on card NEXT to
//                               its first frame, the player warm
// Settings go to $XDG_CONFIG_HOME; the script turns the update check off there.
#include <QApplication>
#include <QListView>
#include <QTest>
#include <memory>

#include "benchsupport.h"
#include "harvest/browserscan.h"
#include "platform/qt/qtprogramparts.h"
#include "platform/qt/qtsettingsstore.h"
#include "program/program.h"
#include "support/doubles.h"
#include "ui/carddesigndialog.h"
#include "ui/flashplayerwidget.h"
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
            const auto open = [cards](int card) {
                const QPoint at = cards->visualRect(cards->model()->index(card, 0)).center();
                QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(cards->viewport(), Qt::LeftButton, {}, at);
            };
            const int next = argc > 4 ? std::atoi(argv[4]) : -1;
            auto elapsed = std::make_shared<QElapsedTimer>();
            auto phase = std::make_shared<int>(0);  // 0 the first card, 1 the next
            auto posterSaid = std::make_shared<bool>(false);
            elapsed->start();
            open(row);
            bench::Say("opened_ms", static_cast<double>(elapsed->elapsed()));
            auto* watch = new QTimer(&app);
            QObject::connect(watch, &QTimer::timeout, &app, [=, &program] {
                CardDesignDialog* dialog = main->designDialog();
                if (*phase == 0 && !*posterSaid && dialog &&
                    dialog->player()->posterWidget()->isVisible()) {
                    *posterSaid = true;
                    bench::Say("poster_ms", static_cast<double>(elapsed->elapsed()));
                }
                const PlayerState state = program.EnsureDesign().player().State();
                if (state == PlayerState::Loading) return;
                if (state != PlayerState::Playing) {
                    watch->stop();
                    std::fprintf(stderr, "%s\n",
                                 program.EnsureDesign().player().StatusText().c_str());
                    QCoreApplication::exit(1);
                    return;
                }
                if (*phase == 0) {
                    bench::Say("first_frame_ms", static_cast<double>(elapsed->elapsed()));
                    if (next >= 0) {
                        *phase = 1;
                        watch->stop();
                        QTimer::singleShot(1500, watch, [=] {
                            elapsed->start();
                            open(next);
                            watch->start(1);
                        });
                        return;
                    }
                } else {
                    bench::Say("switch_ms", static_cast<double>(elapsed->elapsed()));
                }
                watch->stop();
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
