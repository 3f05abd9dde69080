#include "ui/desktop.h"

#include <QDesktopServices>

namespace velmora {

UrlOpener DesktopUrlOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

}  // namespace velmora
