#pragma once

// The head of one request to TunnelProxy: the request line and the headers,
// up to and with the empty line that ends them, as the engine's demuxer
// writes it ("CONNECT host:443 HTTP/1.1", a Host and perhaps a
// Proxy-Authorization header). Any local program can connect to the proxy,
// so these bytes are a stranger's until the credentials match. Plain data on
// Qt Core, so that it is fuzzed on its own; a value, any thread.

#include <QByteArray>
#include <QString>

#include <optional>

namespace desktop {

class ProxyRequestHead {
public:
    // A head from our demuxer is one short line and a few headers.
    static constexpr qsizetype largestHead = 8 * 1024;

    struct Target {
        QString host;
        quint16 port = 0;
    };

    // The length of the head that `bytes` starts with, its empty line
    // included; nothing while that line has not arrived.
    [[nodiscard]] static std::optional<qsizetype> length(const QByteArray& bytes);
    // `head` is the whole head (length() bytes); lines may end in CRLF or LF.
    [[nodiscard]] static ProxyRequestHead parse(const QByteArray& head);

    // Whether the last Proxy-Authorization header is Basic with exactly
    // `credentials` ("user:secret"), compared in constant time: how long a
    // wrong guess takes says nothing about how much of it was right.
    [[nodiscard]] bool authorises(const QByteArray& credentials) const;
    // A request line of three words whose first is CONNECT.
    bool isTunnel() const { return tunnel_; }
    // CONNECT's "host:port" or "[v6]:port"; nothing when it is not one, or
    // names port 0 or no host.
    [[nodiscard]] std::optional<Target> tunnelTarget() const;

private:
    bool tunnel_ = false;
    QByteArray target_;
    QByteArray authorization_;  // the last Proxy-Authorization value, trimmed
};

}  // namespace desktop
