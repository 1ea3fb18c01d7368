// The engine's https client asks the media's server itself: a proxy that the
// environment names (or the desktop's settings, which Qt reads the same way)
// would see every address the person watches and could answer for the server.
#include "platform/desktop/stream/NetworkStreams.h"

#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/ProxyEnvironment.h"

#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace desktop;

namespace {

TEST(NetworkStreams, MediaIsFetchedStraightFromItsServerWhateverTheEnvironmentSays)
{
    ProxyEnvironment environment;
    ASSERT_TRUE(environment.listening());
    // Stands in for the media's server: the connection is what counts here,
    // not what TLS makes of a server that never answers.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->setParent(&server);
        }
    });

    QObject context;
    NetworkStreams streams(&context, [](MediaFailure) {});
    const QUrl address(QStringLiteral("https://%1:%2/clip.mp4")
                           .arg(QString::fromLatin1(ProxyEnvironment::anyHost))
                           .arg(server.serverPort()));
    // Requests are made on the streams' own thread, as the stream callbacks do.
    QMetaObject::invokeMethod(streams.context(),
                              [&streams, address] { streams.manager()->get(QNetworkRequest(address)); });
    EXPECT_TRUE(waitUntil([&] { return connections > 0 || environment.connections() > 0; }));
    EXPECT_GT(connections, 0);
    EXPECT_EQ(environment.connections(), 0);
}

}  // namespace
