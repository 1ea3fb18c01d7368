#include "platform/desktop/stream/TunnelProxy.h"

#include "platform/desktop/stream/ProxyRequestHead.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace desktop {

namespace {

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

}  // namespace

TunnelProxy::TunnelProxy(QObject* parent) : TunnelProxy(Limits{}, parent) {}

TunnelProxy::TunnelProxy(Limits limits, QObject* parent) : QObject(parent), limits_(limits)
{
    // Qt would otherwise follow proxy variables and the desktop's settings.
    server_.setProxy(QNetworkProxy::NoProxy);
}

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
        // Qt holds no more than a head for us before we read it.
        client->setReadBufferSize(ProxyRequestHead::largestHead);
        waiting_.push_back(Waiting{client, {}});
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
        QTimer::singleShot(limits_.headDeadlineMilliseconds, client, [this, client] {
            if (waitingFor(client) != nullptr) {
                drop(client);
            }
        });
        forget(nullptr);  // those gone by themselves no longer count
        while (static_cast<int>(waiting_.size()) > std::max(limits_.waitingConnections, 1)) {
            drop(waiting_.front().client);
        }
    }
}

void TunnelProxy::readHead(QTcpSocket* client)
{
    Waiting* waiting = waitingFor(client);
    if (waiting == nullptr) {
        client->readAll();  // answered already; nothing more is taken
        return;
    }
    QByteArray& head = waiting->head;
    while (client->bytesAvailable() > 0) {
        // The head is taken and nothing after it: what follows belongs to the
        // tunnel. One byte past the largest head tells that it is too large.
        const qsizetype had = head.size();
        const QByteArray arrived = client->peek(ProxyRequestHead::largestHead + 1 - had);
        head += arrived;
        const std::optional<qsizetype> length = ProxyRequestHead::length(head);
        if (length.value_or(head.size()) > ProxyRequestHead::largestHead) {
            drop(client);
            return;
        }
        if (length) {
            client->read(*length - had);
            head.truncate(*length);
            const QByteArray complete = head;
            forget(client);
            answer(client, complete);
            return;
        }
        client->read(arrived.size());
    }
}

void TunnelProxy::answer(QTcpSocket* client, const QByteArray& bytes)
{
    const ProxyRequestHead head = ProxyRequestHead::parse(bytes);
    // Our demuxer answers a 407 with the secret, plain requests too: nothing
    // without it is taken as ours.
    if (!head.authorises(credentials_)) {
        answerAndClose(client, "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"tormalune\"\r\n");
        return;
    }
    if (!head.isTunnel()) {
        // A plain request (a redirect to http, say): that server is never
        // contacted, and the engine is told.
        answerAndClose(client, "403 Forbidden");
        emit refused();
        return;
    }
    const std::optional<ProxyRequestHead::Target> target = head.tunnelTarget();
    if (!target) {
        answerAndClose(client, "400 Bad Request");
        return;
    }
    client->disconnect(this);
    auto* upstream = new QTcpSocket(client);
    upstream->setProxy(QNetworkProxy::NoProxy);
    connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        joinTunnel(client, upstream);
    });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream](QAbstractSocket::SocketError) {
        if (upstream->state() != QAbstractSocket::ConnectedState && client->state() == QAbstractSocket::ConnectedState) {
            answerAndClose(client, "502 Bad Gateway");
        }
    });
    upstream->connectToHost(target->host, target->port);
}

void TunnelProxy::drop(QTcpSocket* client)
{
    forget(client);
    if (client == nullptr) {
        return;
    }
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

TunnelProxy::Waiting* TunnelProxy::waitingFor(const QTcpSocket* client)
{
    const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                    [client](const Waiting& waiting) { return waiting.client == client; });
    return found == waiting_.end() ? nullptr : &*found;
}

void TunnelProxy::forget(const QTcpSocket* client)
{
    // A connection that went by itself (closed by its peer, then deleted)
    // has left a null entry.
    std::erase_if(waiting_, [client](const Waiting& waiting) {
        return waiting.client.isNull() || waiting.client == client;
    });
}

}  // namespace desktop
