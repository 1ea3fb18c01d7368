// The proxy the demuxer's own fetches go through: it tunnels CONNECT for the
// holder of its secret and nothing else, and never contacts the target of a
// plain request.
#include "TunnelProxy.h"

#include "PlatformFixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for a server out there: counts connections, echoes what it gets.
class EchoServer {
public:
    EchoServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
    }

    QTcpServer server;
    int connections = 0;
};

struct ProxyCase {
    const char* name;
    const char* method;   // what the client asks
    bool withSecret;      // Proxy-Authorization with the right secret
    bool wrongSecret;     // ... or with a wrong one
    const char* status;   // the answer's status line starts so
    bool refused;         // the engine is told of a refusal
    bool reachesTarget;   // a connection to the target is made
};

class TunnelProxyTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(TunnelProxyTest, TunnelsOnlyConnectWithTheSecret)
{
    const ProxyCase& testCase = GetParam();
    TunnelProxy proxy;
    ASSERT_TRUE(proxy.start());
    const QUrl address(QString::fromLatin1(proxy.address()));
    ASSERT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    QSignalSpy refusals(&proxy, &TunnelProxy::refused);
    EchoServer target;
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(target.server.serverPort());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(address.port()));
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    QByteArray request = QByteArray(testCase.method) == "CONNECT"
                             ? "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n"
                             : QByteArray(testCase.method) + " http://" + authority + "/clip.mp4 HTTP/1.1\r\nHost: " +
                                   authority + "\r\n";
    if (testCase.withSecret || testCase.wrongSecret) {
        const QByteArray secret = testCase.wrongSecret ? QByteArray("wrong") : address.password().toLatin1();
        request += "Proxy-Authorization: Basic " + (address.userName().toLatin1() + ':' + secret).toBase64() + "\r\n";
    }
    client.write(request + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.canReadLine(); })) << testCase.name;
    EXPECT_TRUE(client.readLine().startsWith(testCase.status)) << testCase.name;

    if (testCase.reachesTarget) {
        // The tunnel carries bytes both ways.
        ASSERT_TRUE(waitUntil([&] { return client.canReadLine(); }));
        EXPECT_EQ(client.readLine(), "\r\n");
        client.write("hello through the tunnel");
        QByteArray echoed;
        ASSERT_TRUE(waitUntil([&] {
            echoed += client.readAll();
            return echoed.contains("hello through the tunnel");
        })) << echoed.toStdString();
    } else {
        // The proxy closes without passing anything on.
        EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    }
    EXPECT_EQ(target.connections > 0, testCase.reachesTarget) << testCase.name;
    EXPECT_EQ(refusals.count() > 0, testCase.refused) << testCase.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TunnelProxyTest,
    testing::Values(
        ProxyCase{"connect_with_the_secret", "CONNECT", true, false, "HTTP/1.1 200", false, true},
        ProxyCase{"connect_without_a_secret", "CONNECT", false, false, "HTTP/1.1 407", false, false},
        ProxyCase{"connect_with_a_wrong_secret", "CONNECT", false, true, "HTTP/1.1 407", false, false},
        // A redirect to plain http, as the demuxer sends it through a proxy.
        ProxyCase{"plain_get_with_the_secret", "GET", true, false, "HTTP/1.1 403", true, false},
        // Someone else's request is refused too, but is not taken as ours.
        ProxyCase{"plain_get_without_a_secret", "GET", false, false, "HTTP/1.1 407", false, false}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

TEST(TunnelProxy, OversizedHeadIsDropped)
{
    TunnelProxy proxy;
    ASSERT_TRUE(proxy.start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(QString::fromLatin1(proxy.address())).port()));
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("CONNECT " + QByteArray(20000, 'a'));
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

}  // namespace
