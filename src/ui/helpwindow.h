#pragma once

#include <QDialog>
#include <filesystem>

#include "platform/addressopener.h"

class QTextBrowser;

namespace velmora {

// The help page, shown by the program itself: it is a local page, and a desktop without a
// browser that starts (or a browser that refuses to run as root) would show nothing. Web links
// on it go to the desktop's browser.
class HelpWindow : public QDialog {
  public:
    HelpWindow(AddressOpener& webOpener, QWidget* parent);
    void ShowPage(const std::filesystem::path& page);

  private:
    AddressOpener& m_webOpener;
    QTextBrowser* m_browser = nullptr;
};

}  // namespace velmora
