/*
 * Runs the start of the program: Run shows the splash and either fetches the update page or, when
 * UpdatePageAddress yields nothing, queues OnChecked for the next event-loop turn. OnChecked hands
 * the page text, or nothing, to FinishUpdateCheck. A Download decision opens the download page and
 * emits finished. Any other decision builds a MainWindow and starts it over the splash. m_ending
 * is shared by OnChecked and RequestShutdown, so a shutdown that comes during the check or while
 * its prompt is open keeps the start from going on.
 */
#include "ui/startup.h"

#include <QTimer>

namespace velmora {

StartUp::StartUp(Program& program, UrlOpener opener, const BrowserAddressSource& browsers,
                 QObject* parent)
    : QObject(parent), m_program(program), m_opener(std::move(opener)), m_browsers(browsers) {}

// Any fetch still running is aborted before the windows go; both pointers are QPointers, so a
// window already destroyed reads as null here.
StartUp::~StartUp() {
    m_download.Abort();
    delete m_main;
    delete m_splash;
}

void StartUp::Run() {
    m_splash = new SplashWindow;
    m_splash->show();
    const std::optional<std::string> page = UpdatePageAddress(m_program.settings());
    if (!page) {
        // The check is turned off: on to the main window once the splash has been drawn.
        QTimer::singleShot(0, this, [this] { OnChecked(std::nullopt); });
        return;
    }
    // The callback passes the fetched text, or nullopt, straight to OnChecked; kUpdateTimeoutMs
    // bounds how long the splash waits.
    m_download.Fetch(*page, kUpdateTimeoutMs,
                     [this](std::optional<std::string> text) { OnChecked(std::move(text)); });
}

void StartUp::OnChecked(std::optional<std::string> page) {
    // A shutdown was already requested, so the check's result is dropped.
    if (m_ending) return;
    // FinishUpdateCheck may prompt the user, and RequestShutdown can run while the prompt is open,
    // hence the second check of m_ending after it.
    const UpdateDecision decision =
        FinishUpdateCheck(page, m_program.prompter(), m_program.updateSlots());
    if (m_ending) return;  // ended while the offer was open
    if (decision == UpdateDecision::Download) {
        // Nothing was loaded, so nothing is written.
        m_ending = true;
        m_opener(QUrl(QString::fromStdString(DownloadPageAddress(m_program.settings()))));
        if (m_splash) m_splash->close();
        emit finished();
        return;
    }
    // The opener and the browser source are shared with the main window. Its shutDown marks the
    // end, and that signal is the only way finished is emitted from here on.
    m_main = new MainWindow(m_program, m_opener, m_browsers);
    connect(m_main, &MainWindow::shutDown, this, [this] {
        m_ending = true;
        emit finished();
    });
    m_main->Start(m_splash);
    // The splash is freed once control is back in the event loop, not at once while Start has just
    // been handed it.
    if (m_splash) m_splash->deleteLater();
}

void StartUp::RequestShutdown() {
    // Once the main window exists, shutdown is its ordinary close, and this path emits nothing
    // itself.
    if (m_main) {
        m_main->close();
        return;
    }
    // A repeat request, or one after the download was chosen, does nothing more.
    if (m_ending) return;
    m_ending = true;
    m_download.Abort();
    if (m_splash) m_splash->close();
    emit finished();
}

}  // namespace velmora
