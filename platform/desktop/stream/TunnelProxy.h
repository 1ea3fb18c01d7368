#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>

namespace desktop {

// The proxy that the engine's demuxer is told to use for the HLS and DASH
// parts it fetches by itself (FFmpeg's HTTP client), so that none of those
// fetches can reach a server in plain text: FFmpeg sends https through a
// proxy as a CONNECT tunnel with its TLS end to end (certificate checks
// included), and anything in plain http, such as a redirect from https to
// http that FFmpeg would follow, as a plain proxy request, which is refused
// here before any connection to that server is made.
//
// Only loopback, only CONNECT, and only with the secret in the address it
// gives out, so that no other local program can use it as a relay. Any local
// program can still connect, so what a connection may take before its head
// is read is bounded: a deadline for the head, and a number of connections
// waiting for theirs, past which the one that has waited longest is closed
// (the demuxer sends its head as soon as it connects, so its connections are
// never the oldest for long). Its own connections, out and listening, take
// no proxy from the environment or the desktop.
//
// Lives on the network thread (NetworkStreams); start() is called there.
class TunnelProxy final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // From a connection's accept to the end of its head.
        int headDeadlineMilliseconds = 5000;
        // FFmpeg has one or two fetches under way at a time, each first asked
        // without the secret and told 407: room for a burst of them.
        int waitingConnections = 32;
    };

    explicit TunnelProxy(QObject* parent = nullptr);
    TunnelProxy(Limits limits, QObject* parent = nullptr);

    // Listens on 127.0.0.1; false if it cannot.
    bool start();
    // "http://user:secret@127.0.0.1:port", for the engine's http-proxy option.
    QByteArray address() const { return address_; }

signals:
    // A plain request, which is never passed on, was refused.
    void refused();

private:
    struct Waiting {
        QPointer<QTcpSocket> client;
        QByteArray head;  // what has arrived of it
    };

    void accept();
    void readHead(QTcpSocket* client);
    void answer(QTcpSocket* client, const QByteArray& head);
    // Closes a connection that has not sent its head, and forgets it.
    void drop(QTcpSocket* client);
    Waiting* waitingFor(const QTcpSocket* client);
    // Forgets `client`, and every connection that is gone already.
    void forget(const QTcpSocket* client);

    Limits limits_;
    QTcpServer server_;
    QByteArray credentials_;  // "user:secret", as the client sends it in Basic
    QByteArray address_;
    std::deque<Waiting> waiting_;  // oldest first
};

}  // namespace desktop
