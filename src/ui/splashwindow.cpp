/*
 * Builds the fixed-size, frameless splash window: white text on a dark background, the logo in the
 * top-left, the name centred with the version right-aligned under it, and a maker line in the
 * bottom-right. Every label is placed by hand on one child frame, and the window is centred on the
 * screen.
 */
#include "ui/splashwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "program/updatecheck.h"
#include "ui/desktop.h"
#include "ui/pictures.h"

namespace velmora {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SplashWindow"));  // Form8
    setWindowTitle(QStringLiteral("Velmora"));
    setFixedSize(Px(5220), Px(2985));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    auto* frame = new QWidget(this);  // fraMainFrame
    frame->setObjectName(QStringLiteral("splashFrame"));
    // The size is fixed before this line, so the frame covering rect() fills the whole window.
    frame->setGeometry(rect());

    auto* logo = new QLabel(frame);  // picLogo
    logo->setObjectName(QStringLiteral("logoPicture"));
    logo->setPixmap(LogoPicture(72));
    logo->adjustSize();
    logo->move(12, 12);

    auto* name = new QLabel(QStringLiteral("Velmora"), frame);  // Label1
    name->setObjectName(QStringLiteral("nameLabel"));
    QFont nameFont(QStringList{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                               QStringLiteral("WenQuanYi Zen Hei")});
    nameFont.setPointSize(24);
    nameFont.setItalic(true);
    name->setFont(nameFont);
    name->adjustSize();
    name->move((width() - name->width()) / 2, (height() - name->height()) / 2);

    auto* version = new QLabel(QStringLiteral("V") + QString::fromUtf8(kRunningVersion), frame);
    version->setObjectName(QStringLiteral("versionLabel"));  // Label2
    version->adjustSize();
    // The version's right edge lines up with the name's, 4 pixels below it.
    version->move(name->geometry().right() - version->width(), name->geometry().bottom() + 4);

    auto* maker = new QLabel(QStringLiteral("Quorvin制作"), frame);  // Label3
    maker->setObjectName(QStringLiteral("makerLabel"));
    maker->adjustSize();
    maker->move(width() - maker->width() - 12, height() - maker->height() - 10);

    // The window is centred on the primary screen's available area. With no primary screen it
    // stays where Qt puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace velmora
