/*
 * Names a local socket after a SHA-256 hash of the data folder's path, so every start on the same
 * folder meets the same name. HandedOver connects to an existing server and sends the raise line.
 * Listen makes this program that server, and each of its connections emits raiseRequested when the
 * received data starts with that line.
 */
#include "platform/qt/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velmora {
namespace {
constexpr char kRaise[] = "raise\n";
}

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, QObject* parent)
    : QObject(parent) {
    std::error_code error;
    // weakly_canonical gives two spellings of one folder the same name; on error, the path as
    // given is hashed.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(dataFolder, error);
    const QByteArray key =
        QCryptographicHash::hash(QByteArray::fromStdString((error ? dataFolder : folder).string()),
                                 QCryptographicHash::Sha256);
    // The user's own runtime folder, so another user's program is never reached.
    QString place = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (place.isEmpty()) place = QDir::tempPath();
    // Keeps the first 24 hex digits, which are 12 bytes of the hash.
    m_name = place + QStringLiteral("/velmora-") + QString::fromLatin1(key.toHex().left(24));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(kRaise)) emit raiseRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool SingleInstance::HandedOver(int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(waitMs)) return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(waitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen() {
    // A program that was killed leaves its socket behind; nobody answered on it.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(m_name);
}

}  // namespace velmora
