#include "platform/qt/qtmoviefetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "core/codepage.h"
#include "harvest/urlfunctions.h"
#include "platform/qt/networkwords.h"

namespace velmora {
namespace {

// The usual failures said in Chinese; anything else in the network library's words.
QString ErrorInWords(QNetworkReply::NetworkError error, const QString& host, const QString& text) {
    switch (error) {
        case QNetworkReply::HostNotFoundError:
            return QString::fromStdString(HostNotFoundWords(host.toStdString()));
        case QNetworkReply::ConnectionRefusedError:
            return QString::fromStdString(RefusedWords(host.toStdString()));
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("%1 断开了连接").arg(host);
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("与 %1 的安全连接失败").arg(host);
        default:
            return text;
    }
}

bool IsWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The addresses of a host: itself when it is an address, else what the resolver says.
template <typename Then>
void Addresses(const QString& host, QObject* context, Then then) {
    QHostAddress address;
    if (address.setAddress(host)) return then(QList<QHostAddress>{address});
    QHostInfo::lookupHost(host, context, [then](const QHostInfo& info) { then(info.addresses()); });
}

}  // namespace

AddressReach ReachOf(const QHostAddress& address) {
    // Tests count one loopback address as on the internet, to see a redirect from there refused.
    const QString publicForTests = qEnvironmentVariable("VELMORA_TEST_PUBLIC_ADDRESS");
    if (!publicForTests.isEmpty() &&
        address.isEqual(QHostAddress(publicForTests), QHostAddress::StrictConversion))
        return AddressReach::Public;
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);  // also an IPv4 address mapped into IPv6
    if (v4) {
        const auto in = [ip](quint32 network, int bits) {
            return (ip >> (32 - bits)) == (network >> (32 - bits));
        };
        if (in(0x7f000000, 8) || in(0, 8)) return AddressReach::Loopback;
        if (in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16) || in(0xa9fe0000, 16) ||
            in(0x64400000, 10))
            return AddressReach::Private;
        return AddressReach::Public;
    }
    if (address.isLoopback() || address == QHostAddress::AnyIPv6) return AddressReach::Loopback;
    if (address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast())
        return AddressReach::Private;
    return AddressReach::Public;
}

QtMovieFetch::QtMovieFetch(QObject* parent) : QObject(parent) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        DropReply();
        Finish({}, PlayProblem::TimedOut);
    });
}

QtMovieFetch::~QtMovieFetch() { Abort(); }

void QtMovieFetch::Abort() {
    m_done = nullptr;
    DropReply();
}

void QtMovieFetch::DropReply() {
    m_deadline.stop();
    ++m_lookup;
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
    if (const PlayProblem problem = CheckMovieBytes(file.readAll().toStdString());
        problem != PlayProblem::None) {
        Finish({}, problem);
        return;
    }
    Finish(QUrl::fromLocalFile(QFileInfo(where).absoluteFilePath()), PlayProblem::None);
}

void QtMovieFetch::FetchWeb(const QString& address) {
    QUrl url(address);
    m_inUtf8.clear();
    if (!url.isValid() || url.host().isEmpty()) {
        Finish({}, PlayProblem::UnsupportedAddress);
        return;
    }
    if (!m_folder.isValid()) {
        Finish({}, PlayProblem::NoAnswer, m_folder.errorString());
        return;
    }
    // A card found on a page in the code page is named as that page's browser asked for it:
    // in the code page. The server may keep the name in UTF-8 instead, asked next.
    const std::string text = address.toStdString();
    if (!codepage::IsSingleByteText(text)) {
        const QUrl inCodePage =
            QUrl::fromEncoded(QByteArray::fromStdString(EncodeForRequest(text, true)));
        if (inCodePage.isValid()) {
            m_inUtf8 = url;
            url = inCodePage;
        }
    }
    Request(url);
}

void QtMovieFetch::Request(const QUrl& url) {
    if (!m_manager) m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // Each redirect is looked at before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_at = url;
    m_asked = {url};
    m_reach = AddressReach::Loopback;
    m_redirects = 0;
    m_reply = m_manager->get(request);
    // The whole download, not each wait for a byte: a server that trickles runs out of time too.
    m_deadline.start(m_seconds * 1000);
    connect(m_reply, &QNetworkReply::redirected, this, &QtMovieFetch::Redirected);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_bytes += m_reply->readAll();
        if (static_cast<size_t>(m_bytes.size()) > kMovieSizeLimit) {
            DropReply();
            Finish({}, PlayProblem::TooLarge);
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &QtMovieFetch::WebFinished);
}

void QtMovieFetch::Redirected(const QUrl& named) {
    ++m_redirects;
    // Now and then the network library passes on an empty address; the reply's Location
    // header still says where the server pointed.
    const QUrl target = named.isValid() && !named.isEmpty()
                            ? named
                            : m_at.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    if (m_asked.contains(target)) {
        DropReply();
        Finish({}, PlayProblem::RefusedRedirect, QStringLiteral("转向次数太多"));
        return;
    }
    if (target != named || !IsWebScheme(target) || target.host().isEmpty()) {
        DropReply();
        Finish({}, PlayProblem::RefusedRedirect, target.toDisplayString().left(200));
        return;
    }
    if (m_at.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
        DropReply();
        Finish({}, PlayProblem::RefusedRedirect, QStringLiteral("从 https 转到 http"));
        return;
    }
    // The reach of the address that redirected (a target before it was counted when it was
    // followed), then of the one it names.
    const int lookup = m_lookup;
    const auto checkTarget = [this, lookup, target] {
        Addresses(target.host(), this, [this, lookup, target](const QList<QHostAddress>& to) {
            if (lookup == m_lookup) CheckReach(target, to);
        });
    };
    if (m_redirects > 1) return checkTarget();
    Addresses(m_at.host(), this, [this, lookup, checkTarget](const QList<QHostAddress>& from) {
        if (lookup != m_lookup) return;
        for (const QHostAddress& address : from) m_reach = std::max(m_reach, ReachOf(address));
        checkTarget();
    });
}

void QtMovieFetch::CheckReach(const QUrl& target, const QList<QHostAddress>& addresses) {
    if (!m_reply) return;
    for (const QHostAddress& address : addresses) {
        if (ReachOf(address) < m_reach) {
            DropReply();
            Finish({}, PlayProblem::RefusedRedirect,
                   QStringLiteral("从互联网转到本机或内网地址 %1").arg(address.toString()));
            return;
        }
    }
    // A name that does not resolve is followed: the request says so.
    for (const QHostAddress& address : addresses) m_reach = std::max(m_reach, ReachOf(address));
    m_at = target;
    m_asked.append(target);
    emit m_reply->redirectAllowed();
}

void QtMovieFetch::WebFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    m_deadline.stop();
    m_bytes += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QString host = reply->url().host();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    m_reply = nullptr;
    const QByteArray bytes = std::exchange(m_bytes, {});
    if ((status == 404 || status == 410) && m_redirects == 0 && m_inUtf8.isValid()) {
        Request(std::exchange(m_inUtf8, {}));
        return;
    }
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        Finish({}, PlayProblem::TimedOut);
        return;
    }
    // After its last redirect the network library ends without an error and without the
    // movie (a status of 100 or 3xx): one redirect too many.
    const bool redirectLeft =
        error == QNetworkReply::NoError && m_redirects > 0 && (status < 200 || status >= 300);
    if (redirectLeft) {
        Finish({}, PlayProblem::RefusedRedirect, QStringLiteral("转向次数太多"));
        return;
    }
    if (error == QNetworkReply::TooManyRedirectsError ||
        error == QNetworkReply::InsecureRedirectError) {
        Finish({}, PlayProblem::RefusedRedirect,
               error == QNetworkReply::TooManyRedirectsError ? QStringLiteral("转向次数太多")
                                                             : errorText);
        return;
    }
    // The network library refuses a redirect to a scheme it does not fetch (file:, javascript:)
    // before asking: the address it named is what the user needs to hear.
    if (error == QNetworkReply::ProtocolUnknownError && status >= 300 && status < 400) {
        Finish({}, PlayProblem::RefusedRedirect, location.left(200));
        return;
    }
    if (status == 404 || status == 410) {
        Finish({}, PlayProblem::NotFound, QStringLiteral("HTTP %1").arg(status));
        return;
    }
    if (error != QNetworkReply::NoError) {
        Finish({}, PlayProblem::NoAnswer,
               status > 0 ? QStringLiteral("HTTP %1").arg(status)
                          : ErrorInWords(error, host, errorText));
        return;
    }
    if (const PlayProblem problem = CheckMovieBytes(bytes.toStdString());
        problem != PlayProblem::None) {
        Finish({}, problem);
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
