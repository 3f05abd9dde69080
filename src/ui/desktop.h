#pragma once

#include <QUrl>
#include <functional>

namespace velmora {

// Opens an address or a file with the desktop's default handler. Windows get one of these so
// that tests can watch what would be opened.
using UrlOpener = std::function<void(const QUrl&)>;

// QDesktopServices::openUrl; the result is not examined.
UrlOpener DesktopUrlOpener();

// A place on a form given in twips, in pixels (15 twips to the pixel).
inline constexpr int Px(int twips) { return twips / 15; }

}  // namespace velmora
