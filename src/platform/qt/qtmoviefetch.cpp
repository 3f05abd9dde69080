#include "platform/qt/qtmoviefetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace velmora {
namespace {

// The usual failures said in Chinese; anything else in the network library's words.
QString ErrorInWords(QNetworkReply::NetworkError error, const QString& host, const QString& text) {
    switch (error) {
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("找不到服务器 %1").arg(host);
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("%1 拒绝了连接").arg(host);
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("%1 断开了连接").arg(host);
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("与 %1 的安全连接失败").arg(host);
        default:
            return text;
    }
}

}  // namespace

QtMovieFetch::QtMovieFetch(QObject* parent) : QObject(parent) {}

QtMovieFetch::~QtMovieFetch() { Abort(); }

void QtMovieFetch::Abort() {
    m_done = nullptr;
    DropReply();
}

void QtMovieFetch::DropReply() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
    m_bytes.clear();
}

void QtMovieFetch::Finish(const QUrl& file, PlayProblem problem, const QString& detail) {
    Done done = std::move(m_done);
    m_done = nullptr;
    // Always from the event loop, so a caller never hears back inside its own call.
    if (done) {
        QTimer::singleShot(0, this, [done = std::move(done), file, problem, detail] {
            done(file, problem, detail);
        });
    }
}

void QtMovieFetch::Fetch(const MovieLocation& location, Done done) {
    Abort();
    m_done = std::move(done);
    const QString where = QString::fromStdString(location.where);
    switch (location.kind) {
        case MovieLocation::Kind::None:
        case MovieLocation::Kind::Unsupported:
            Finish({}, PlayProblem::UnsupportedAddress);
            return;
        case MovieLocation::Kind::Web:
            FetchWeb(where);
            return;
        case MovieLocation::Kind::File:
            break;
    }
    QFile file(where);
    if (!QFileInfo(where).isFile() || !file.open(QIODevice::ReadOnly)) {
        Finish({}, PlayProblem::FileMissing, where);
        return;
    }
    if (file.size() > static_cast<qint64>(kMovieSizeLimit)) {
        Finish({}, PlayProblem::TooLarge);
        return;
    }
    if (!LooksLikeFlashMovie(file.read(8).toStdString())) {
        Finish({}, PlayProblem::NotFlash);
        return;
    }
    Finish(QUrl::fromLocalFile(QFileInfo(where).absoluteFilePath()), PlayProblem::None);
}

void QtMovieFetch::FetchWeb(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()) {
        Finish({}, PlayProblem::UnsupportedAddress);
        return;
    }
    if (!m_folder.isValid()) {
        Finish({}, PlayProblem::NoAnswer, m_folder.errorString());
        return;
    }
    if (!m_manager) m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_seconds * 1000);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_bytes += m_reply->readAll();
        if (static_cast<size_t>(m_bytes.size()) > kMovieSizeLimit) {
            DropReply();
            Finish({}, PlayProblem::TooLarge);
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &QtMovieFetch::WebFinished);
}

void QtMovieFetch::WebFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    m_bytes += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QString host = reply->url().host();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    m_reply = nullptr;
    const QByteArray bytes = std::exchange(m_bytes, {});
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        Finish({}, PlayProblem::TimedOut);
        return;
    }
    if (error != QNetworkReply::NoError) {
        Finish({}, PlayProblem::NoAnswer,
               status > 0 ? QStringLiteral("HTTP %1").arg(status)
                          : ErrorInWords(error, host, errorText));
        return;
    }
    if (!LooksLikeFlashMovie(bytes.left(8).toStdString())) {
        Finish({}, PlayProblem::NotFlash);
        return;
    }
    // A new name each time: the page may still hold the one before, which goes now.
    QFile file(QDir(m_folder.path()).filePath(QStringLiteral("movie-%1.swf").arg(++m_count)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        Finish({}, PlayProblem::NoAnswer, file.errorString());
        return;
    }
    file.close();
    if (!m_lastFile.isEmpty()) QFile::remove(m_lastFile);
    m_lastFile = file.fileName();
    Finish(QUrl::fromLocalFile(file.fileName()), PlayProblem::None);
}

}  // namespace velmora
