/*
 * Implements Connection over a QSslSocket. Connect builds a fresh socket with peer verification
 * and any extra CA certificates, then wires its signals to private handlers that turn socket
 * events into ConnectionListener calls. m_mode and m_upgrading decide whether an encrypted signal
 * means the connection is up or STARTTLS has finished. Certificate complaints gathered from
 * sslErrors word a later handshake failure. Fail, a peer close and Close all go through
 * DropSocket, after which m_socket is null, so Send and StartTls do nothing.
 */
#include "platform/qt/qtconnection.h"

#include <QHostInfo>
#include <QSslConfiguration>

#include "platform/qt/networkwords.h"

namespace velmora {
namespace {

// The usual failures in Chinese, for the status lines that show them; anything else in the
// network library's words.
std::string SocketErrorInWords(QAbstractSocket::SocketError error, const std::string& host,
                               const std::string& text) {
    // Only the network-error case wraps the library's text in parentheses; codes not listed return
    // that text unchanged.
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return RefusedWords(host);
        case QAbstractSocket::HostNotFoundError:
            return HostNotFoundWords(host);
        case QAbstractSocket::SocketTimeoutError:
            return "连接 " + host + " 超时";
        case QAbstractSocket::NetworkError:
            return "网络不通（" + text + "）";
        default:
            return text;
    }
}

}  // namespace

QtConnection::QtConnection(QObject* parent) : QObject(parent) {}

QtConnection::~QtConnection() { DropSocket(); }

// The pointer is cleared and the signals are cut before abort, which can emit disconnected or
// errorOccurred, so no handler reports a second event for this socket.
void QtConnection::DropSocket() {
    if (!m_socket) return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // The socket may be inside one of its own signals right now.
    socket->deleteLater();
}

void QtConnection::Connect(const std::string& host, uint16_t port, TlsMode mode,
                           const TlsOptions& tls) {
    // A second Connect drops the old socket first, so no events from the previous connection reach
    // the listener.
    DropSocket();
    m_mode = mode;
    m_upgrading = false;
    // The certificate complaints are reset so that a previous connection's text is not given as
    // the reason for this one's failure.
    m_sslErrorText.clear();
    m_host = host;
    auto* socket = new QSslSocket(this);
    m_socket = socket;

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Under VerifyPeer, certificate problems stop the handshake. OnSslErrors only records them and
    // never ignores them, so they end in SslHandshakeFailedError.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.caFile.empty()) {
        const auto extra = QSslCertificate::fromPath(QString::fromStdString(tls.caFile), QSsl::Pem);
        // A missing file and a file holding no PEM certificate both give an empty list. The socket
        // is then never connected, and Fail drops it later.
        if (extra.isEmpty()) {
            // Report on the next turn of the event loop, as any other failure to connect.
            QMetaObject::invokeMethod(
                this, [this, file = tls.caFile] { Fail("cannot read the CA file " + file); },
                Qt::QueuedConnection);
            return;
        }
        // The extra authorities are added to those of the default configuration, not in place of
        // them.
        config.addCaCertificates(extra);
    }
    socket->setSslConfiguration(config);

    connect(socket, &QSslSocket::connected, this, &QtConnection::OnSocketConnected);
    connect(socket, &QSslSocket::encrypted, this, &QtConnection::OnSocketEncrypted);
    connect(socket, &QSslSocket::readyRead, this, &QtConnection::OnSocketReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &QtConnection::OnSocketDisconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &QtConnection::OnSocketError);
    connect(socket, &QSslSocket::sslErrors, this, &QtConnection::OnSslErrors);

    const QString qhost = QString::fromStdString(host);
    // In Immediate mode the handshake follows the TCP connect, so OnSocketConnected stays silent
    // and OnSocketEncrypted reports OnConnected.
    if (mode == TlsMode::Immediate)
        socket->connectToHostEncrypted(qhost, port);
    else
        socket->connectToHost(qhost, port);
}

void QtConnection::StartTls() {
    if (!m_socket) return;
    // The flag is set before the handshake starts so that the encrypted signal is reported as
    // OnEncrypted, not as a second OnConnected.
    m_upgrading = true;
    m_socket->startClientEncryption();
}

void QtConnection::Send(std::string_view bytes) {
    if (!m_socket) return;
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void QtConnection::Close() { DropSocket(); }

void QtConnection::OnSocketConnected() {
    // With TLS from the start, the connection counts as up once it is encrypted.
    if (m_mode != TlsMode::Immediate && m_listener) m_listener->OnConnected();
}

void QtConnection::OnSocketEncrypted() {
    if (!m_listener) return;
    // In OnRequest mode OnConnected was already reported at the TCP connect, so here only
    // m_upgrading decides which call the listener gets.
    if (m_upgrading) {
        m_upgrading = false;
        m_listener->OnEncrypted();
    } else {
        m_listener->OnConnected();
    }
}

void QtConnection::OnSocketReadyRead() {
    if (!m_socket) return;
    // readAll drains everything buffered, so one OnBytes can carry several protocol lines or part
    // of one.
    const QByteArray data = m_socket->readAll();
    if (!data.isEmpty() && m_listener)
        m_listener->OnBytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

void QtConnection::OnSocketDisconnected() {
    if (!m_socket) return;
    // Whatever arrived just before the close is delivered first.
    OnSocketReadyRead();
    // The listener may have closed the connection from inside OnBytes; then nothing more is
    // reported, OnClosed included.
    if (!m_socket) return;
    DropSocket();
    if (m_listener) m_listener->OnClosed();
}

void QtConnection::OnSslErrors(const QList<QSslError>& errors) {
    // Each batch of complaints replaces the previous text, joined with "; ".
    m_sslErrorText.clear();
    for (const QSslError& error : errors) {
        if (!m_sslErrorText.empty()) m_sslErrorText += "; ";
        m_sslErrorText += error.errorString().toStdString();
    }
}

void QtConnection::OnSocketError(QAbstractSocket::SocketError error) {
    if (!m_socket) return;
    // A peer close reported as an error is handled as a normal close: remaining bytes are
    // delivered and OnClosed follows, not OnError.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        OnSocketDisconnected();
        return;
    }
    std::string message = SocketErrorInWords(error, m_host, m_socket->errorString().toStdString());
    // When certificate complaints were recorded, they replace the library's general handshake
    // message as the reason given.
    if (error == QAbstractSocket::SslHandshakeFailedError && !m_sslErrorText.empty())
        message = "certificate check failed: " + m_sslErrorText;
    Fail(message);
}

void QtConnection::Fail(const std::string& message) {
    // The socket is dropped before the listener hears of the failure, so the listener can call
    // Connect again from OnError without the old socket reporting anything more.
    DropSocket();
    if (m_listener) m_listener->OnError(message);
}

std::string QtConnection::LocalAddress() const {
    // During host lookup, connecting, or after the socket is dropped, no address is given.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return {};
    return m_socket->localAddress().toString().toStdString();
}

// A local name that already contains a dot is used as is. Otherwise the host and the local domain
// are joined, e.g. "mail" and "example.org" give "mail.example.org". The result is empty when
// either part is missing.
std::string QualifiedHostName() {
    const QString host = QHostInfo::localHostName();
    if (host.contains(QLatin1Char('.'))) return host.toStdString();
    const QString domain = QHostInfo::localDomainName();
    if (host.isEmpty() || domain.isEmpty()) return {};
    return (host + QLatin1Char('.') + domain).toStdString();
}

}  // namespace velmora
