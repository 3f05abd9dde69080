/*
 * Small desktop helpers for the program's windows. They open addresses with xdg-open and fall back
 * to Qt's handler, and select a text box's whole text when it gains focus. Other helpers keep a
 * window inside its screen's free area and convert line ends between the engine and text boxes.
 * Notes are posted through the freedesktop service on the session bus, with a tray balloon as the
 * fallback. None of these helpers keeps state between calls.
 */
#include "ui/desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "platform/qt/xdgopen.h"

namespace velmora {
namespace {

class SelectAllFilter : public QObject {
  public:
    using QObject::QObject;
    // Returns false so the focus event still reaches the box itself. The timer uses the box as its
    // context, so the call is dropped if the box is destroyed first.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // After the event: a click that brought the focus would otherwise place the cursor
            // and undo the selection.
            QTimer::singleShot(0, watched, [watched] {
                // Only the two box kinds match a cast; any other widget is left alone.
                if (auto* line = qobject_cast<QLineEdit*>(watched)) line->selectAll();
                if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) text->selectAll();
            });
        }
        return false;
    }
};

}  // namespace

UrlOpener DesktopUrlOpener(std::function<void(const QUrl&)> onFailed) {
    return [onFailed](const QUrl& url) {
        // QDesktopServices is tried only when LaunchXdgOpen returns false.
        return LaunchXdgOpen(url, onFailed) || QDesktopServices::openUrl(url);
    };
}

// The filter is parented to the box, so it is deleted along with it.
void SelectAllOnFocus(QWidget* box) { box->installEventFilter(new SelectAllFilter(box)); }

void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Fits first, so the centring below uses the shrunk size.
        FitOnScreen(window, screen);
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
}

void FitOnScreen(QWidget* window, QScreen* screen) {
    if (!screen) screen = window->screen();
    if (!screen) return;
    // The frame the window manager adds is not known before the window shows; a margin stands
    // for it, so the title bar and the bottom edge stay on the screen.
    constexpr int kFrame = 40;
    const QRect free = screen->availableGeometry();
    // Free area 1366x728 gives room 1346x688; the floors 200x150 apply only on very small screens.
    const QSize room(std::max(free.width() - kFrame / 2, 200),
                     std::max(free.height() - kFrame, 150));
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size.expandedTo(window->minimumSizeHint().boundedTo(room)));
    QPoint place = window->pos();
    place.setX(
        std::clamp(place.x(), free.left(), std::max(free.left(), free.right() - window->width())));
    place.setY(std::clamp(place.y(), free.top(),
                          std::max(free.top(), free.bottom() - window->height() - kFrame / 2)));
    window->move(place);
}

bool UrlAddressOpener::Open(const std::string& address) {
    // fromUserInput turns "example.com" into an http address and an absolute path into a file:
    // URL.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
    return url.isValid() && m_opener(url);
}

QString ForTextBox(const std::string& text) {
    // Each CR LF becomes LF, e.g. "a\r\nb" becomes "a\nb".
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string FromTextBox(const QString& text) {
    // Each LF becomes CR LF; the copy leaves the caller's text unchanged.
    return QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

bool NotifyDesktop(const QString& title, const QString& text, QSystemTrayIcon& tray) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage notify = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"), service,
            QStringLiteral("Notify"));
        // Notify's arguments are app name, replaces-id 0 (a new note), icon name, summary, body,
        // no actions, no hints, and timeout -1 (the server's default).
        notify << QStringLiteral("Velmora") << 0u << QStringLiteral("mail-message-new") << title
               << text << QStringList() << QVariantMap() << -1;
        // Not awaited: a notification service that hangs holds no window.
        if (bus.send(notify)) return true;
    }
    // Reached when there is no bus, no service, or the send failed.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    tray.show();
    tray.showMessage(title, text);
    return true;
}

}  // namespace velmora
