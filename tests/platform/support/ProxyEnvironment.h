#pragma once

// For as long as it lives, every proxy variable that Qt Network (through
// libproxy, as Debian builds it) or another library might read names a
// listener of its own, which counts the connections it gets and answers
// none; no_proxy is unset. The variables are put back as they were after.
// A connection that reaches the listener went through a proxy that nobody
// asked for.
//
// Loopback addresses are never sent through a proxy, so tests reach their
// servers as 0.0.0.0 (`anyHost`): Linux delivers a connection to it over
// loopback to this host, while the proxy rules take it for any other host.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class ProxyEnvironment {
public:
    static constexpr const char* anyHost = "0.0.0.0";

    ProxyEnvironment()
    {
        listener_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener_, &QTcpServer::newConnection, &listener_, [this] {
            while (QTcpSocket* socket = listener_.nextPendingConnection()) {
                ++connections_;
                socket->setParent(&listener_);
            }
        });
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(listener_.serverPort());
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            keep(name);
            qputenv(name, address);
        }
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            keep(name);
            qunsetenv(name);
        }
    }

    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    bool listening() const { return listener_.isListening(); }
    int connections() const { return connections_; }

private:
    void keep(const char* name)
    {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                 : std::nullopt);
    }

    QTcpServer listener_;
    int connections_ = 0;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
