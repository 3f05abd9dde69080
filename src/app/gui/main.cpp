// velmora: the desktop program.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "harvest/desktopbrowsers.h"
#include "platform/qt/qtappdir.h"
#include "platform/qt/qtprogramparts.h"
#include "platform/qt/qtsecretstore.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/qt/shutdownsignals.h"
#include "platform/qt/singleinstance.h"
#include "program/program.h"
#include "ui/picturerecorder.h"
#include "ui/pictures.h"
#include "ui/screenshots.h"
#include "ui/startup.h"
#include "ui/widgetprompter.h"

namespace {

constexpr const char* kUsage =
    "Usage: velmora [--appdir DIR]\n\n"
    "Velmora, the greeting card mailer. The data folder is DIR, else $VELMORA_HOME, else the\n"
    "program's folder when it holds a writable dat/, else ~/.local/share/Velmora (created\n"
    "from the shipped data on first use). Settings live in $XDG_CONFIG_HOME/Velmora.\n\n"
    "  --appdir DIR   use DIR as the data folder\n"
    "  --grab DIR     once started, save pictures of every window as PNG files in DIR\n"
    "                 and close (saving as on every close)\n"
    "  --version      print the version and exit\n"
    "  --help         print this help and exit\n\n"
    "Without a display, run it as 'xvfb-run velmora', or use velmora-cli.\n";

struct Options {
    std::optional<std::string> appdir;
    std::optional<std::string> grabFolder;
};

// Gives the options, or an exit code when the program is to end at once.
std::variant<Options, int> ParseOptions(int argc, char** argv) {
    // Scans the arguments from left to right: --help or --version ends with 0 where it is met, and
    // an unknown argument ends with 2. --appdir and --grab take the next argument only when there
    // is one, so a trailing "--grab" falls into the unknown-argument branch. "--appdir=DIR" keeps
    // the text after its 9-character prefix, and a repeated option keeps its last value.
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "velmora " << velmora::kRunningVersion << "\n";
            return 0;
        }
        if (argument == "--appdir" && i + 1 < argc) {
            options.appdir = argv[++i];
        } else if (argument.rfind("--appdir=", 0) == 0) {
            options.appdir = argument.substr(9);
        } else if (argument == "--grab" && i + 1 < argc) {
            options.grabFolder = argv[++i];
        } else {
            std::cerr << "velmora: unknown argument '" << argument << "'\n\n" << kUsage;
            return 2;
        }
    }
    return options;
}

// The environment is checked only on Linux and FreeBSD. Any of the three variables with a
// non-empty value counts, so QT_QPA_PLATFORM=offscreen also passes. On other systems a display is
// assumed.
bool HasDisplay() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    const auto parsed = ParseOptions(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    const Options& options = std::get<Options>(parsed);
    // Checked before QApplication is made, so the program ends with this message and code 1.
    if (!HasDisplay()) {
        std::cerr << "velmora: no display to show the windows on (DISPLAY is not set).\n"
                     "Start it under a virtual display with 'xvfb-run velmora' (or 'xvfb-run "
                     "./run' from the source tree),\nor use the headless commands of "
                     "velmora-cli.\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QString::fromUtf8(kRunningVersion));
    QApplication::setWindowIcon(ProgramIcon());
    // The windows speak Chinese, so do Qt's own dialogs (choosing a file, say) where the
    // translations are installed.
    QTranslator qtWords;
    // A missing translation is not an error, since the translator is installed only when load
    // succeeds. qtWords lives until main returns, as installTranslator keeps only a pointer to it.
    if (qtWords.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);
    // The main window's close ends the program, after it has saved everything.
    QApplication::setQuitOnLastWindowClosed(false);

    WidgetPrompter prompter;
    AppDirChoice choice;
    // A data folder that cannot be used is reported both on stderr and in a dialog, and the
    // program ends with 2 before anything else is opened.
    try {
        choice = ChooseAppDirForThisProgram(options.appdir, VELMORA_BUILD_SEED_DIR,
                                            VELMORA_INSTALL_SEED_DIR);
    } catch (const std::exception& error) {
        std::cerr << "velmora: " << error.what() << "\n";
        prompter.Inform(std::string("无法使用数据文件夹：") + error.what());
        return 2;
    }

    // A second start on the same data folder brings the first program's window to the front.
    SingleInstance single(choice.path);
    // A --grab run skips the handover and does not listen, so it neither gives way to a running
    // program nor can be reached by one.
    if (!options.grabFolder && single.HandedOver()) return 0;
    if (!options.grabFolder) single.Listen();

    // Settings, secrets, parts and recorder are declared before program, so they are destroyed
    // after it.
    QtSettingsStore settings;
    const std::unique_ptr<SecretStore> secrets = SecretStoreForThisRun(settings);
    QtProgramParts parts;
    // Before the program: a recording that ends after the program is gone reports to nobody.
    QtPictureRecorder recorder{AppDir(choice.path)};
    Program program(AppDir(choice.path),
                    parts.Platform(settings, *secrets, prompter, QualifiedHostName()));
    program.SetPictureRecorder(&recorder);

    const std::filesystem::path home = QDir::homePath().toStdString();
    const std::filesystem::path config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    DesktopBrowsers browsers(home, config);

    // URLs the desktop could not open are passed to the program's TellNotOpened as display text.
    StartUp startUp(program, DesktopUrlOpener([&program](const QUrl& url) {
                        program.TellNotOpened(url.toDisplayString().toStdString());
                    }),
                    browsers);
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::requested, &startUp,
                     &StartUp::RequestShutdown);
    // Queued, so StartUp's finished signal ends the loop only after the code that emitted it has
    // returned.
    QObject::connect(
        &startUp, &StartUp::finished, &app, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    // A second start's request shows, raises and activates the main window, once StartUp has one.
    QObject::connect(&single, &SingleInstance::raiseRequested, &startUp, [&startUp] {
        if (MainWindow* main = startUp.mainWindow()) {
            main->showNormal();
            main->raise();
            main->activateWindow();
        }
    });
    startUp.Run();
    if (options.grabFolder) {
        // Waits for the main window (the update check may take its 3 s), then pictures it all.
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&startUp, &program, &options, poll] {
            MainWindow* main = startUp.mainWindow();
            if (!main || !main->isVisible()) return;
            poll->stop();
            for (const QString& file :
                 GrabWindows(*main, program, QString::fromStdString(*options.grabFolder)))
                std::cout << file.toStdString() << "\n";
            main->close();
        });
        poll->start(200);
    }
    const int code = QApplication::exec();
    // Settings are synced after the loop ends; a failure only prints a message, and the loop's
    // exit code is still returned.
    if (!settings.Sync())
        std::cerr << "velmora: cannot write the settings file " << settings.FilePath() << "\n";
    return code;
}
