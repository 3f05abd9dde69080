#pragma once

#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/addressopener.h"

namespace velmora {

// Opens an address or a file with the desktop's default handler. Windows get one of these so
// that tests can watch what would be opened.
// Gives false when nothing could open it.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desktop's handler for an address. Where the handler can only tell later that it failed (a
// browser that would not start), onFailed is called then.
UrlOpener DesktopUrlOpener(std::function<void(const QUrl&)> onFailed = {});

// The engine's opener over a UrlOpener. A typed address is read as a user would mean it: a bare
// host is a web address, a path is a local file.
class UrlAddressOpener : public AddressOpener {
  public:
    explicit UrlAddressOpener(UrlOpener opener) : m_opener(std::move(opener)) {}
    bool Open(const std::string& address) override;

  private:
    UrlOpener m_opener;
};

// Selects the whole text of a text box (QLineEdit or QPlainTextEdit) each time it gets the focus.
void SelectAllOnFocus(QWidget* box);

// Puts a window in the middle of the primary screen's free area, made smaller where it would not
// fit.
void CentreOnScreen(QWidget* window);
// Makes a window no larger than the free area of its screen (the one it is on when none is
// given) and moves it inside, so a small screen shows all of it, its status line too.
void FitOnScreen(QWidget* window, QScreen* screen = nullptr);

// The engine keeps CR LF line ends; text boxes have LF.
QString ForTextBox(const std::string& text);
std::string FromTextBox(const QString& text);

// Says a note on the desktop: through the freedesktop notification service where the session
// has one, else in a balloon of `tray` where the desktop has a tray (the icon is shown for it).
// False when neither is there.
bool NotifyDesktop(const QString& title, const QString& text, QSystemTrayIcon& tray);

// A place on a form given in twips, in pixels (15 twips to the pixel).
inline constexpr int Px(int twips) { return twips / 15; }

}  // namespace velmora
