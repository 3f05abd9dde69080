#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// How a client connection is secured.
enum class TlsMode {
    None,       // plain TCP
    Immediate,  // TLS from the first byte (e.g. SMTP on port 465, https)
    OnRequest,  // plain until StartTls() is called (STARTTLS)
};

struct TlsOptions {
    std::string caFile;  // extra trusted authorities (PEM), beside the system's; empty for none
};

// What a connection reports. Called on the event loop's thread, one event at a time.
class ConnectionListener {
  public:
    virtual ~ConnectionListener() = default;
    // The connection is up (and, for TlsMode::Immediate, encrypted and verified).
    virtual void OnConnected() = 0;
    // StartTls() finished: the connection is now encrypted and the certificate verified.
    virtual void OnEncrypted() = 0;
    virtual void OnBytes(std::string_view bytes) = 0;
    // The peer closed the connection (not reported for Close()).
    virtual void OnClosed() = 0;
    // Refused, unreachable, reset, or the certificate failed its check. The connection is closed.
    virtual void OnError(const std::string& message) = 0;
};

// A TCP client connection, optionally with TLS.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual void SetListener(ConnectionListener* listener) = 0;
    virtual void Connect(const std::string& host, uint16_t port, TlsMode mode,
                         const TlsOptions& tls) = 0;
    virtual void StartTls() = 0;
    virtual void Send(std::string_view bytes) = 0;
    // Closes without reporting OnClosed. Safe to call when not connected.
    virtual void Close() = 0;
    // The IP address of this end of the connection while it is up; empty when not known.
    virtual std::string LocalAddress() const { return {}; }
};

}  // namespace velmora
