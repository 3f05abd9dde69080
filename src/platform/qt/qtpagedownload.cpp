/*
 * Fetches one page over http or https with a QNetworkAccessManager and hands its text to the
 * caller once, through Finish. Fetch first calls Abort, so a new fetch drops the one under way
 * without calling its done. Two limits guard each fetch, the request's transfer timeout and the
 * single-shot m_limit, and whichever fires first ends with nothing.
 */
#include "platform/qt/qtpagedownload.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include "core/codepage.h"

namespace velmora {

QtPageDownload::QtPageDownload(QObject* parent) : QObject(parent) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { Finish(std::nullopt); });
}

QtPageDownload::~QtPageDownload() { Abort(); }

void QtPageDownload::Fetch(const std::string& address, int timeoutMs, Done done) {
    Abort();
    m_done = std::move(done);
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] { Finish(std::nullopt); });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    m_reply = m_manager.get(request);
    // The lambda keeps the reply it was made for, so a finished signal from a reply that has since
    // been replaced is ignored.
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply] {
        if (reply != m_reply) return;
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QByteArray bytes = ok ? reply->readAll() : QByteArray();
        if (!ok) {
            Finish(std::nullopt);
            return;
        }
        // The bytes are tried as UTF-8 first; any invalid sequence sends the raw bytes through the
        // code page conversion instead.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        Finish(utf8.hasError() ? codepage::ToUtf8(bytes.toStdString()) : text.toStdString());
    });
    m_limit.start(timeoutMs);
}

void QtPageDownload::Abort() {
    m_limit.stop();
    m_done = nullptr;
    DropReply();
}

void QtPageDownload::DropReply() {
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

// m_done is taken out and the reply dropped before done runs, so a second ending (the timer after
// the reply, or the reverse) finds nothing to call, and done may start a new Fetch.
void QtPageDownload::Finish(std::optional<std::string> page) {
    m_limit.stop();
    Done done = std::move(m_done);
    m_done = nullptr;
    DropReply();
    if (done) done(std::move(page));
}

}  // namespace velmora
