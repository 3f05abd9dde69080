#pragma once

#include <QObject>
#include <QPointer>

#include "harvest/browserscan.h"
#include "platform/qt/qtpagedownload.h"
#include "program/program.h"
#include "ui/desktop.h"
#include "ui/mainwindow.h"
#include "ui/splashwindow.h"

namespace velmora {

// The program's start: the splash window while the update check fetches its page in the
// background (at most kUpdateTimeoutMs), then the offer of a new version or the main window.
class StartUp : public QObject {
    Q_OBJECT
  public:
    StartUp(Program& program, UrlOpener opener, const BrowserAddressSource& browsers,
            QObject* parent = nullptr);
    ~StartUp() override;

    void Run();
    // SIGTERM, SIGINT: the main window closes as if the user closed it; before it is there,
    // the start is dropped and nothing is written.
    void RequestShutdown();

    SplashWindow* splash() const { return m_splash; }
    MainWindow* mainWindow() const { return m_main; }

  signals:
    // The program is to end: the download was chosen, or the main window closed.
    void finished();

  private:
    void OnChecked(std::optional<std::string> page);

    Program& m_program;
    UrlOpener m_opener;
    const BrowserAddressSource& m_browsers;
    QtPageDownload m_download;
    QPointer<SplashWindow> m_splash;
    QPointer<MainWindow> m_main;
    bool m_ending = false;
};

}  // namespace velmora
