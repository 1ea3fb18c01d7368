/*
 * Sends queued HTTP requests over one socket, strictly one after another. The front of the queue
 * is the request in progress: pump() starts its deadline and connects if necessary, writeCurrent()
 * sends it, readAvailable() gathers the answer, and finish() removes it, calls its completion and
 * starts the next. A request leaves the queue only through finish() or abandon().
 */
#include "AirPlayConnection.h"

#include <QHostAddress>
#include <QPointer>

AirPlayConnection::AirPlayConnection(QString address, quint16 port, QObject* parent)
    : QObject(parent), address_(std::move(address)), port_(port)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        socket_.abort();
        finish({Failure::Timeout, {}});
    });
    connect(&socket_, &QTcpSocket::connected, this, &AirPlayConnection::writeCurrent);
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { readAvailable(false); });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { readAvailable(true); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            return;  // handled as a disconnection
        }
        // An idle connection has no request to report the error to.
        if (queue_.empty()) {
            return;
        }
        // An error before the request was written counts as Refused, whatever kept the connection
        // from being made, such as an unreachable host.
        const bool refused = !queue_.front().written;
        socket_.abort();
        finish({refused ? Failure::Refused : Failure::Closed, {}});
    });
}

AirPlayConnection::~AirPlayConnection()
{
    abandon();
}

void AirPlayConnection::send(const QByteArray& method, const QByteArray& path, const QList<QByteArray>& headers,
                             const QByteArray& body, int timeoutMilliseconds, Completion completion)
{
    queue_.push_back(Request{method, path, headers, body, timeoutMilliseconds, std::move(completion)});
    // Only a request that finds the queue empty is started here; later ones wait for finish() to
    // reach them.
    if (queue_.size() == 1) {
        pump();
    }
}

void AirPlayConnection::abandon()
{
    // The queue is emptied before the abort because aborting a connected socket emits disconnected
    // at once. readAvailable() then finds no request and calls no completion.
    queue_.clear();
    deadline_.stop();
    socket_.abort();
    received_.clear();
}

void AirPlayConnection::pump()
{
    if (queue_.empty()) {
        return;
    }
    // The time allowed covers connecting as well as the answer: with 5000, a connection that takes
    // 2000 ms leaves 3000 for the rest. While the socket is still connecting nothing more is done
    // here, as the connected signal leads to writeCurrent().
    deadline_.start(queue_.front().timeout);
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        writeCurrent();
    } else if (socket_.state() == QAbstractSocket::UnconnectedState) {
        // Bytes left from an earlier connection would otherwise be parsed as the start of the next
        // answer.
        received_.clear();
        socket_.connectToHost(QHostAddress(address_), port_);
    }
}

void AirPlayConnection::writeCurrent()
{
    // Reached both from the connected signal and from pump(); the flag keeps a request from being
    // sent twice.
    if (queue_.empty() || queue_.front().written) {
        return;
    }
    Request& request = queue_.front();
    QByteArray message = request.method + ' ' + request.path + " HTTP/1.1\r\n";
    const QHostAddress host(address_);
    message += "Host: " + (host.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address_.toLatin1() + ']'
                                                                             : address_.toLatin1()) +
               ':' + QByteArray::number(port_) + "\r\n";
    message += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // Each header is a complete "Name: value" without its line end, which is added here.
    for (const QByteArray& header : request.headers) {
        message += header + "\r\n";
    }
    message += "\r\n" + request.body;
    request.written = true;
    socket_.write(message);
}

void AirPlayConnection::readAvailable(bool closed)
{
    received_ += socket_.readAll();
    if (queue_.empty()) {
        received_.clear();
        return;
    }
    if (!queue_.front().written) {
        if (closed) {
            // Closed before we wrote: a stale kept-alive connection; reopen.
            pump();
        }
        return;
    }
    if (closed && received_.isEmpty()) {
        finish({Failure::Closed, {}});
        return;
    }
    airplay::HttpResponse response;
    qsizetype consumed = 0;
    // A HEAD answer has no body even if it states a length, so the parser is told the method. It
    // also learns whether the connection has closed, after which no more bytes can come.
    switch (airplay::parseHttpResponse(received_, closed, queue_.front().method == "HEAD", response, consumed)) {
    case airplay::ParseResult::NeedMore:
        return;
    case airplay::ParseResult::Malformed:
        socket_.abort();
        finish({Failure::Malformed, {}});
        return;
    case airplay::ParseResult::Complete:
        received_.remove(0, consumed);
        if (closed || response.header("connection").find("close") != std::string::npos) {
            socket_.abort();
            received_.clear();
        }
        finish({Failure::None, response});
        return;
    }
}

void AirPlayConnection::finish(Outcome outcome)
{
    deadline_.stop();
    if (queue_.empty()) {
        return;
    }
    // Taken out and popped before the call, so that the completion sees a queue without the
    // finished request. If that was the last one, a send() from the completion starts at once.
    Completion completion = std::move(queue_.front().completion);
    queue_.pop_front();
    // The completion may send more, or destroy this connection: nothing of
    // ours is touched after it unless the queue has work.
    QPointer<AirPlayConnection> alive(this);
    if (completion) {
        completion(outcome);
    }
    // A request sent by the completion may already be written by now, and then its deadline must
    // not be restarted.
    if (alive && !queue_.empty() && !queue_.front().written) {
        pump();
    }
}
