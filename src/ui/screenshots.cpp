#include "ui/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "ui/entrydialog.h"
#include "ui/greetingdialog.h"
#include "ui/mainwindow.h"
#include "ui/splashwindow.h"

namespace velmora {
namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

QStringList GrabWindows(MainWindow& main, const QString& folder) {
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
    // The design dialog as "设计贺卡" opens it, with the first card of the category.
    if (auto* cards = main.findChild<ListBox*>(QStringLiteral("cardList"));
        cards && cards->rowCount())
        cards->SelectRow(0);
    if (auto* design = main.findChild<QAction*>(QStringLiteral("designCardAction")))
        design->trigger();
    save(main.designDialog(), QStringLiteral("design"));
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
