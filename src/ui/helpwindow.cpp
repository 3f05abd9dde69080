/*
 * Shows a local help page in a QTextBrowser that the dialog holds; ShowPage loads the page, fits
 * the window on screen and brings it forward. Link clicks are handled here instead of by the text
 * browser: anchors inside the page scroll, http and https links go to the AddressOpener, and any
 * other link does nothing.
 */
#include "ui/helpwindow.h"

#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/desktop.h"

namespace velmora {

HelpWindow::HelpWindow(AddressOpener& webOpener, QWidget* parent)
    : QDialog(parent), m_webOpener(webOpener) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("使用说明"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpText"));
    // Links within the page are followed here; any other goes to the browser, never loaded here.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // An anchor such as "#top" is relative and has an empty path, so the page scrolls to it in
        // place.
        if (link.isRelative() && link.path().isEmpty()) {
            m_browser->scrollToAnchor(link.fragment());
        } else if (link.scheme() == QLatin1String("http") ||
                   link.scheme() == QLatin1String("https")) {
            m_webOpener.Open(link.toString(QUrl::FullyEncoded).toStdString());
        }
    });
    layout->addWidget(m_browser);
    resize(760, 640);
}

void HelpWindow::ShowPage(const std::filesystem::path& page) {
    m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    FitOnScreen(this);
    show();
    raise();
    activateWindow();
}

}  // namespace velmora
