// A bare Qt window, to hold Velmora's start-up against: up and shown, then its memory when idle.
#include <QApplication>
#include <QWidget>

#include "benchsupport.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(550, 490);
    window.show();
    QTimer::singleShot(0, &app, [] {
        velmora::bench::Say("ready", 0);
        velmora::bench::MemoryThenQuit(1000);
    });
    return QApplication::exec();
}
