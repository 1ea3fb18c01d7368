#pragma once

#include "AirPlayProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>

enum class AirPlayFailure { None, Timeout, Refused, Closed, Malformed };

struct AirPlayConnectionOutcome {
    AirPlayFailure failure = AirPlayFailure::None;
    airplay::HttpResponse response;
};

// HTTP/1.1 to one AirPlay receiver: one connection, kept alive and reopened
// when the receiver closes it, requests answered one at a time in order.
// Main thread only; everything is asynchronous.
class AirPlayConnection final : public QObject {
    Q_OBJECT

public:
    using Failure = AirPlayFailure;

    using Outcome = struct AirPlayConnectionOutcome;
    using Completion = std::function<void(const Outcome&)>;

    AirPlayConnection(QString address, quint16 port, QObject* parent = nullptr);
    ~AirPlayConnection() override;

    // `headers` are sent as given, after Host and Content-Length.
    void send(const QByteArray& method, const QByteArray& path, const QList<QByteArray>& headers,
              const QByteArray& body, int timeoutMilliseconds, Completion completion);

    bool idle() const { return queue_.empty(); }
    // Drops every request not yet answered, without calling their completions.
    void abandon();

private:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QByteArray> headers;
        QByteArray body;
        int timeout;
        Completion completion;
        bool written = false;
    };

    void pump();
    void writeCurrent();
    void readAvailable(bool closed);
    void finish(Outcome outcome);

    QString address_;
    quint16 port_;
    QTcpSocket socket_;
    QTimer deadline_;
    QByteArray received_;
    std::deque<Request> queue_;
};
