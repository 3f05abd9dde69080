#pragma once

#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include "platform/connection.h"

namespace velmora {

// A client connection on QSslSocket. Certificates are checked against the system's authorities
// and, when named, a CA file; a failed check ends the connection with OnError and no data is
// ever sent over it.
class QtConnection : public QObject, public Connection {
    Q_OBJECT
  public:
    explicit QtConnection(QObject* parent = nullptr);
    ~QtConnection() override;

    void SetListener(ConnectionListener* listener) override { m_listener = listener; }
    void Connect(const std::string& host, uint16_t port, TlsMode mode,
                 const TlsOptions& tls) override;
    void StartTls() override;
    void Send(std::string_view bytes) override;
    void Close() override;
    std::string LocalAddress() const override;

  private:
    void OnSocketConnected();
    void OnSocketEncrypted();
    void OnSocketReadyRead();
    void OnSocketDisconnected();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnSslErrors(const QList<QSslError>& errors);
    // Detaches the socket so that no more of its events reach the listener.
    void DropSocket();
    void Fail(const std::string& message);

    ConnectionListener* m_listener = nullptr;
    QPointer<QSslSocket> m_socket;
    TlsMode m_mode = TlsMode::None;
    bool m_upgrading = false;
    std::string m_sslErrorText;
    std::string m_host;
};

// This machine's fully qualified domain name; empty when it has none (a bare host name).
std::string QualifiedHostName();

}  // namespace velmora
