// A bare Qt window with a menu and a list, in Chinese as Velmora's windows are, to hold Velmora's
// start-up against: up and shown, then its memory when idle.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>

#include "benchsupport.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("新建"));
    file->addAction(QStringLiteral("退出"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("帮助"))->addAction(QStringLiteral("关于"));
    auto* list = new QListWidget;
    for (int i = 0; i < 20; ++i) list->addItem(QStringLiteral("新年快乐 第%1行").arg(i + 1));
    window.setCentralWidget(list);
    window.resize(550, 490);
    window.show();
    QTimer::singleShot(0, &app, [] {
        velmora::bench::Say("ready", 0);
        velmora::bench::MemoryThenQuit(1000);
    });
    return QApplication::exec();
}
