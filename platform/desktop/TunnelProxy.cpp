#include "TunnelProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

// A request head from the demuxer is one short line and a few headers.
constexpr qsizetype kMaxHead = 8 * 1024;
// Bytes held for the slower side of a tunnel before the faster one waits.
constexpr qint64 kTunnelBuffer = 1024 * 1024;

void answerAndClose(QTcpSocket* socket, const QByteArray& status, const QByteArray& extra = {})
{
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n" + extra + "\r\n");
    socket->disconnectFromHost();
}

// Copies what `from` has into `to` while `to` has room; called again as
// either side moves.
void pump(QTcpSocket* from, QTcpSocket* to)
{
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kTunnelBuffer) {
        to->write(from->read(kTunnelBuffer - to->bytesToWrite()));
    }
}

void joinTunnel(QTcpSocket* client, QTcpSocket* upstream)
{
    client->setReadBufferSize(kTunnelBuffer);
    upstream->setReadBufferSize(kTunnelBuffer);
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { pump(client, upstream); });
    QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { pump(upstream, client); });
    QObject::connect(client, &QTcpSocket::bytesWritten, upstream, [client, upstream] { pump(upstream, client); });
    QObject::connect(upstream, &QTcpSocket::bytesWritten, client, [client, upstream] { pump(client, upstream); });
    // Either side closing ends the tunnel, once what it sent is passed on.
    QObject::connect(client, &QTcpSocket::disconnected, upstream, [client, upstream] {
        pump(client, upstream);
        upstream->disconnectFromHost();
    });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        pump(upstream, client);
        client->disconnectFromHost();
    });
    pump(client, upstream);
}

// "host:port" or "[v6]:port", as the demuxer writes a CONNECT target.
bool splitTarget(const QByteArray& target, QString& host, quint16& port)
{
    const qsizetype colon = target.lastIndexOf(':');
    if (colon <= 0) {
        return false;
    }
    bool valid = false;
    const uint number = target.mid(colon + 1).toUInt(&valid);
    if (!valid || number == 0 || number > 65535) {
        return false;
    }
    QByteArray name = target.left(colon);
    if (name.startsWith('[') && name.endsWith(']')) {
        name = name.mid(1, name.size() - 2);
    }
    host = QString::fromLatin1(name);
    port = static_cast<quint16>(number);
    return !host.isEmpty();
}

}  // namespace

bool TunnelProxy::start()
{
    connect(&server_, &QTcpServer::newConnection, this, &TunnelProxy::accept);
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    QByteArray secret(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    credentials_ = "tormalune:" + secret.toHex();
    address_ = "http://" + credentials_ + "@127.0.0.1:" + QByteArray::number(server_.serverPort());
    return true;
}

void TunnelProxy::accept()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // The head is read by hand: it is one line and a header from our own
        // demuxer, and Qt has no server for CONNECT.
        auto head = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
            if (head->endsWith("\r\n\r\n")) {
                client->readAll();  // answered already; nothing more is taken
                return;
            }
            while (client->bytesAvailable() > 0 && !head->endsWith("\r\n\r\n")) {
                *head += client->read(1);
                if (head->size() > kMaxHead) {
                    client->abort();
                    return;
                }
            }
            if (!head->endsWith("\r\n\r\n")) {
                return;
            }
            const QList<QByteArray> lines = head->split('\n');
            const QList<QByteArray> request = lines.first().trimmed().split(' ');
            // Our demuxer answers a 407 with the secret, plain requests too:
            // nothing without it is taken as ours.
            const QByteArray expected = "basic " + credentials_.toBase64();
            bool authorised = false;
            for (const QByteArray& line : lines) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization") {
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    authorised = value.size() == expected.size() && value.left(6).toLower() == "basic " &&
                                 value.mid(6) == expected.mid(6);
                }
            }
            if (!authorised) {
                answerAndClose(client, "407 Proxy Authentication Required",
                               "Proxy-Authenticate: Basic realm=\"tormalune\"\r\n");
                return;
            }
            if (request.size() != 3 || request[0] != "CONNECT") {
                // A plain request (a redirect to http, say): that server is
                // never contacted, and the engine is told.
                answerAndClose(client, "403 Forbidden");
                emit refused();
                return;
            }
            QString host;
            quint16 port = 0;
            if (!splitTarget(request[1], host, port)) {
                answerAndClose(client, "400 Bad Request");
                return;
            }
            client->disconnect(this);
            auto* upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                joinTunnel(client, upstream);
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream](QAbstractSocket::SocketError) {
                if (upstream->state() != QAbstractSocket::ConnectedState && client->state() == QAbstractSocket::ConnectedState) {
                    answerAndClose(client, "502 Bad Gateway");
                }
            });
            upstream->connectToHost(host, port);
        });
    }
}
