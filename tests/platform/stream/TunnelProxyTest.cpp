// The proxy the demuxer's own fetches go through: it tunnels CONNECT for the
// holder of its secret and nothing else, never contacts the target of a
// plain request, bounds what connections without a head may hold, and takes
// no proxy from the environment.
#include "platform/desktop/stream/TunnelProxy.h"

#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/ProxyEnvironment.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

using namespace desktop;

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

// How a secret sent differs from the right one.
enum class Mistake { None, LastLetterChanged, OneLetterShort, OneLetterMore };

struct ProxyCase {
    const char* name;
    const char* method;   // what the client asks
    bool withSecret;      // Proxy-Authorization with the right secret
    bool wrongSecret;     // ... or with a wrong one
    const char* status;   // the answer's status line starts so
    bool refused;         // the engine is told of a refusal
    bool reachesTarget;   // a connection to the target is made
    Mistake mistake = Mistake::None;  // the right secret, but for this
};

QByteArray mistaken(QByteArray secret, Mistake mistake)
{
    switch (mistake) {
    case Mistake::None:
        break;
    case Mistake::LastLetterChanged:
        secret.back() = secret.back() == 'a' ? 'b' : 'a';
        break;
    case Mistake::OneLetterShort:
        secret.chop(1);
        break;
    case Mistake::OneLetterMore:
        secret += '0';
        break;
    }
    return secret;
}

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
        const QByteArray secret =
            testCase.wrongSecret ? QByteArray("wrong") : mistaken(address.password().toLatin1(), testCase.mistake);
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
        // Every letter counts, and the length too.
        ProxyCase{"connect_with_the_last_letter_changed", "CONNECT", true, false, "HTTP/1.1 407", false, false,
                  Mistake::LastLetterChanged},
        ProxyCase{"connect_with_one_letter_short", "CONNECT", true, false, "HTTP/1.1 407", false, false,
                  Mistake::OneLetterShort},
        ProxyCase{"connect_with_one_letter_more", "CONNECT", true, false, "HTTP/1.1 407", false, false,
                  Mistake::OneLetterMore},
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

quint16 portOf(const TunnelProxy& proxy)
{
    return static_cast<quint16>(QUrl(QString::fromLatin1(proxy.address())).port());
}

QByteArray authorityOf(const EchoServer& target, const char* host = "127.0.0.1")
{
    return QByteArray(host) + ':' + QByteArray::number(target.server.serverPort());
}

// Whatever `client` writes now comes back through the tunnel.
bool echoes(QTcpSocket& client, const QByteArray& text)
{
    client.write(text);
    QByteArray echoed;
    return waitUntil([&] {
        echoed += client.readAll();
        return echoed.contains(text);
    });
}

// As the demuxer does once it has been told 407: CONNECT with the secret, and
// `early` bytes of its own right behind the head. True once the tunnel is
// established and carries bytes both ways (`early` among them).
bool openTunnel(const TunnelProxy& proxy, const QByteArray& authority, QTcpSocket& client, const QByteArray& early = {})
{
    const QUrl address(QString::fromLatin1(proxy.address()));
    client.connectToHost(QHostAddress::LocalHost, portOf(proxy));
    if (!waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; })) {
        return false;
    }
    const QByteArray credentials = (address.userName() + ':' + address.password()).toLatin1().toBase64();
    client.write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nProxy-Authorization: Basic " +
                 credentials + "\r\n\r\n" + early);
    QByteArray answer;
    if (!waitUntil([&] {
            answer += client.readAll();
            return answer.contains("\r\n\r\n");
        })) {
        return false;
    }
    if (!answer.startsWith("HTTP/1.1 200")) {
        return false;
    }
    QByteArray carried = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    if (!early.isEmpty() && !waitUntil([&] {
            carried += client.readAll();
            return carried.contains(early);
        })) {
        return false;
    }
    return echoes(client, "hello through the tunnel");
}

TEST(TunnelProxy, BytesRightBehindTheHeadGoThroughTheTunnel)
{
    TunnelProxy proxy;
    ASSERT_TRUE(proxy.start());
    EchoServer target;
    QTcpSocket client;
    EXPECT_TRUE(openTunnel(proxy, authorityOf(target), client, "\x16\x03\x01 a client hello, early"));
}

// A connection that has not sent its whole head by the deadline is closed,
// whatever it sent; one that has, and became a tunnel, is not.
struct LateHeadCase {
    const char* name;
    const char* sent;
};

void PrintTo(const LateHeadCase& example, std::ostream* out)
{
    *out << example.name;
}

class TunnelProxyDeadlineTest : public testing::TestWithParam<LateHeadCase> {};

TEST_P(TunnelProxyDeadlineTest, ConnectionsWithoutAWholeHeadInTimeAreClosedAndTunnelsStay)
{
    TunnelProxy proxy(TunnelProxy::Limits{.headDeadlineMilliseconds = 1000});
    ASSERT_TRUE(proxy.start());
    EchoServer target;
    // Opened first, so its own deadline has passed once the late one's has.
    QTcpSocket tunnel;
    ASSERT_TRUE(openTunnel(proxy, authorityOf(target), tunnel));

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, portOf(proxy));
    ASSERT_TRUE(waitUntil([&] { return late.state() == QAbstractSocket::ConnectedState; }));
    late.write(GetParam().sent);
    EXPECT_TRUE(waitUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(tunnel.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(echoes(tunnel, "still carried"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TunnelProxyDeadlineTest,
    testing::Values(LateHeadCase{"nothing", ""},
                    LateHeadCase{"a_request_line", "CONNECT 127.0.0.1:443 HTTP/1.1\r\n"},
                    LateHeadCase{"all_but_the_empty_line", "CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: 127.0.0.1\r\n"}),
    [](const testing::TestParamInfo<LateHeadCase>& info) { return info.param.name; });

// Any local user can open connections and send nothing: past the limit the
// oldest of those go, so that they cannot take every descriptor and the
// engine's next fetch still gets its tunnel.
TEST(TunnelProxy, IdleConnectionsPastTheLimitAreClosedOldestFirstAndTheEnginesGetThrough)
{
    TunnelProxy proxy;  // the limits the player runs with
    ASSERT_TRUE(proxy.start());
    const int limit = TunnelProxy::Limits{}.waitingConnections;
    EchoServer target;

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int index = 0; index < 4 * limit; ++index) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, portOf(proxy));
        ASSERT_TRUE(waitUntil([&] { return idle.back()->state() == QAbstractSocket::ConnectedState; }));
    }
    const auto closed = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const std::unique_ptr<QTcpSocket>& socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    };
    ASSERT_TRUE(waitUntil([&] { return closed() >= static_cast<long>(idle.size()) - limit; })) << closed();
    EXPECT_EQ(idle.front()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(idle.back()->state(), QAbstractSocket::ConnectedState);

    QTcpSocket engine;
    EXPECT_TRUE(openTunnel(proxy, authorityOf(target), engine));
}

// Qt follows proxy variables unless told otherwise: the tunnel's own
// connection must go to its target, never to a proxy they name.
TEST(TunnelProxy, TheTunnelGoesStraightToItsTargetWhateverTheEnvironmentSays)
{
    ProxyEnvironment environment;
    ASSERT_TRUE(environment.listening());
    TunnelProxy proxy;
    ASSERT_TRUE(proxy.start());
    EchoServer target;
    QTcpSocket client;
    EXPECT_TRUE(openTunnel(proxy, authorityOf(target, ProxyEnvironment::anyHost), client));
    EXPECT_EQ(target.connections, 1);
    EXPECT_EQ(environment.connections(), 0);
}

}  // namespace
