#include "platform/qt/qtconnection.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "support/process.h"
#include "support/qtapp.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

struct Recorder : ConnectionListener {
    bool connected = false;
    bool closed = false;
    std::string bytes;
    std::string error;
    void OnConnected() override { connected = true; }
    void OnEncrypted() override {}
    void OnBytes(std::string_view b) override { bytes += b; }
    void OnClosed() override { closed = true; }
    void OnError(const std::string& message) override { error = message; }
};

std::string EchoScript() { return VELMORA_TESTS_DIR "/platform/echo_server.py"; }

TEST(QtConnection, RefusedPortReportsAnError) {
    test::EnsureQtApp();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const auto port = probe.serverPort();
    probe.close();  // nothing listens there now

    QtConnection connection;
    Recorder recorder;
    connection.SetListener(&recorder);
    connection.Connect("127.0.0.1", port, TlsMode::None, {});
    ASSERT_TRUE(test::SpinUntil([&] { return !recorder.error.empty(); }));
    EXPECT_FALSE(recorder.connected);
    // Said in the words of the status lines that show it.
    EXPECT_EQ(recorder.error, "127.0.0.1 拒绝了连接");
}

TEST(QtConnection, PlainExchange) {
    test::EnsureQtApp();
    test::ServerProcess server(test::SystemPython(), {EchoScript()});
    ASSERT_TRUE(server.running());
    QtConnection connection;
    Recorder recorder;
    connection.SetListener(&recorder);
    connection.Connect("127.0.0.1", static_cast<uint16_t>(server.port()), TlsMode::None, {});
    ASSERT_TRUE(test::SpinUntil([&] { return recorder.connected; }));
    connection.Send("hello");
    ASSERT_TRUE(test::SpinUntil([&] { return recorder.bytes == "echo:hello"; }));
    connection.Close();
    EXPECT_FALSE(recorder.closed);  // our own close is not reported
}

TEST(QtConnection, TlsNeedsATrustedCertificate) {
    test::EnsureQtApp();
    test::TempDir temp;
    const auto [cert, key] = test::MakeSelfSignedCertificate(temp.path());
    ASSERT_FALSE(cert.empty());
    test::ServerProcess server(test::SystemPython(), {EchoScript(), cert, key});
    ASSERT_TRUE(server.running());
    const auto port = static_cast<uint16_t>(server.port());

    {
        QtConnection connection;
        Recorder recorder;
        connection.SetListener(&recorder);
        connection.Connect("127.0.0.1", port, TlsMode::Immediate, {});
        ASSERT_TRUE(test::SpinUntil([&] { return !recorder.error.empty(); }));
        EXPECT_FALSE(recorder.connected);
        EXPECT_NE(recorder.error.find("certificate"), std::string::npos) << recorder.error;
    }
    {
        QtConnection connection;
        Recorder recorder;
        connection.SetListener(&recorder);
        connection.Connect("127.0.0.1", port, TlsMode::Immediate, {cert});
        ASSERT_TRUE(test::SpinUntil([&] { return recorder.connected || !recorder.error.empty(); }));
        ASSERT_TRUE(recorder.connected) << recorder.error;
        connection.Send("secure");
        EXPECT_TRUE(test::SpinUntil([&] { return recorder.bytes == "echo:secure"; }));
    }
}

TEST(QtConnection, UnreadableCaFileIsAnError) {
    test::EnsureQtApp();
    QtConnection connection;
    Recorder recorder;
    connection.SetListener(&recorder);
    connection.Connect("127.0.0.1", 1, TlsMode::Immediate, {"/nonexistent/ca.pem"});
    ASSERT_TRUE(test::SpinUntil([&] { return !recorder.error.empty(); }));
    EXPECT_NE(recorder.error.find("CA file"), std::string::npos);
}

}  // namespace
}  // namespace velmora
