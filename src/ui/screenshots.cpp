#include "ui/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <functional>

#include "design/playback.h"
#include "ui/entrydialog.h"
#include "ui/greetingdialog.h"
#include "ui/mainwindow.h"
#include "ui/splashwindow.h"

namespace velmora {
namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Runs the event loop until the condition holds or the time is up.
void WaitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// The first card of the category that plays from the data folder (a shipped sample card).
int FirstLocalCard(Program& program) {
    const std::vector<std::string>& urls = program.library().urls();
    for (size_t i = 0; i < urls.size(); ++i) {
        if (LocateMovie(urls[i], program.dir()).kind == MovieLocation::Kind::File)
            return static_cast<int>(i);
    }
    return 0;
}

// A moment into the movie once it plays (or says why not), so the picture is a real frame.
void WaitForPlayer(const FlashPlayer& player) {
    constexpr int kLoadMs = 30000, kFrameMs = 1500;
    WaitFor([&] { return player.State() != PlayerState::Loading; }, kLoadMs);
    if (player.State() == PlayerState::Playing) WaitFor([] { return false; }, kFrameMs);
}

}  // namespace

QStringList GrabWindows(MainWindow& main, Program& program, const QString& folder) {
    QDir().mkpath(folder);
    QStringList written;
    auto save = [&](QWidget* window, const QString& name) {
        Settle();
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (window->grab().save(file)) written << file;
    };
    save(&main, QStringLiteral("main"));
    {
        SplashWindow splash;
        splash.show();
        save(&splash, QStringLiteral("splash"));
    }
    // The design dialog as "设计贺卡" opens it, with a sample card of the category playing, and
    // the preview of that card.
    if (auto* cards = main.findChild<ListBox*>(QStringLiteral("cardList"));
        cards && cards->rowCount())
        cards->SelectRow(FirstLocalCard(program));
    if (auto* design = main.findChild<QAction*>(QStringLiteral("designCardAction")))
        design->trigger();
    if (CardDesignDialog* dialog = main.designDialog()) {
        if (dialog->player()) WaitForPlayer(dialog->player()->player());
        save(dialog, QStringLiteral("design"));
        if (auto* preview = dialog->findChild<QPushButton*>(QStringLiteral("previewButton"))) {
            preview->click();
            if (PreviewWindow* window = dialog->previewWindow()) {
                WaitFor([window] { return window->pageShown(); }, 30000);
                WaitForPlayer(window->card());
                save(window, QStringLiteral("preview"));
                window->close();
            }
        }
    }
    main.ShowAccountDialog();
    save(main.accountDialog(), QStringLiteral("account"));
    // The entry dialog as "新增联系人" opens it; the greeting dialog with the first greeting.
    auto trigger = [&main](const char* action) {
        if (auto* item = main.findChild<QAction*>(QString::fromUtf8(action))) item->trigger();
    };
    trigger("newContactAction");
    if (main.entryDialog()) save(main.entryDialog(), QStringLiteral("entry"));
    if (auto* greetings = main.findChild<ListBox*>(QStringLiteral("greetingsList")))
        greetings->SelectRow(0);
    trigger("changeGreetingAction");
    if (!main.greetingDialog()) trigger("newGreetingAction");
    if (main.greetingDialog()) save(main.greetingDialog(), QStringLiteral("greeting"));
    // The page address dialog with what the browsers show, and the analysis window.
    save(main.ShowPageAddressDialog(), QStringLiteral("pageaddress"));
    save(main.ShowAnalysisWindow(), QStringLiteral("analysis"));
    return written;
}

}  // namespace velmora
