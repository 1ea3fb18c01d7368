#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// The proxy that the engine's demuxer is told to use for the HLS and DASH
// parts it fetches by itself (FFmpeg's HTTP client), so that none of those
// fetches can reach a server in plain text: FFmpeg sends https through a
// proxy as a CONNECT tunnel with its TLS end to end (certificate checks
// included), and anything in plain http, such as a redirect from https to
// http that FFmpeg would follow, as a plain proxy request, which is refused
// here before any connection to that server is made.
//
// Only loopback, only CONNECT, and only with the secret in the address it
// gives out, so that no other local program can use it as a relay.
//
// Lives on the network thread (NetworkStreams); start() is called there.
class TunnelProxy final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Listens on 127.0.0.1; false if it cannot.
    bool start();
    // "http://user:secret@127.0.0.1:port", for the engine's http-proxy option.
    QByteArray address() const { return address_; }

signals:
    // A plain request, which is never passed on, was refused.
    void refused();

private:
    void accept();

    QTcpServer server_;
    QByteArray credentials_;  // "user:secret", as the client sends it in Basic
    QByteArray address_;
};
