#include "platform/qt/xdgopen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

bool LaunchXdgOpen(const QUrl& url, const std::function<void(const QUrl&)>& onFailed) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // QDesktopServices hands the address to xdg-open and forgets it, so a browser that will
    // not start (none installed, or one that refuses to run as root) would go unsaid; here
    // xdg-open's own verdict is awaited without holding the window.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty() && onFailed) {
        auto* process = new QProcess(QCoreApplication::instance());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        auto failed = [process, onFailed, url] {
            process->disconnect();
            process->deleteLater();
            onFailed(url);
        };
        QObject::connect(process, &QProcess::finished, process,
                         [process, failed](int code, QProcess::ExitStatus status) {
                             if (code != 0 || status != QProcess::NormalExit) return failed();
                             process->deleteLater();
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [failed](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) failed();
                         });
        // xdg-open waits for a browser it started; at the end it is let go (the browser
        // stays), without a word.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process,
                         [process] {
                             process->disconnect();
                             process->kill();
                             process->waitForFinished(1000);
                         });
        process->start(xdgOpen, {url.toString(QUrl::FullyEncoded)});
        return true;
    }
#else
    (void)url;
    (void)onFailed;
#endif
    return false;
}

}  // namespace velmora
