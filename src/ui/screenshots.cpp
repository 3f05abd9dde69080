#include "ui/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>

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
    return written;
}

}  // namespace velmora
