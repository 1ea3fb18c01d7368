/*
 * Sends requests to one receiver over one socket and hands each answer to its completion, one
 * request at a time. send() queues; pump() starts the front request's deadline and connects if
 * needed; writeCurrent() writes it; readAvailable() parses the answer; finish() calls the
 * completion and pumps the next. An unpinned connection is reopened as needed. Once a pinned one
 * ends, ended_ is set and requests fail with Closed until reset(). Completions may delete the
 * object, hence the QPointer checks.
 */
#include "platform/desktop/airplay/channel/ReceiverConnection.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"

#include <QNetworkProxy>
#include <QPointer>

namespace desktop::airplay {

ReceiverConnection::ReceiverConnection(QString address, quint16 port, QObject* parent)
    : QObject(parent), address_(std::move(address)), port_(port)
{
    // Qt would otherwise follow proxy variables and the desktop's settings.
    socket_.setProxy(QNetworkProxy::NoProxy);
    socket_.setReadBufferSize(readChunkBytes);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        closeSocket();
        received_.clear();
        if (!pinned_) {
            fail(ReceiverAnswer::Failure::Timeout);
            return;
        }
        // Encryption counters and pairing state went with the connection.
        ended_ = true;
        // The queue moves to a local first, since a completion may send again or delete this
        // object. Of three waiting requests the front gets Timeout and the other two, never
        // written, get Closed.
        std::deque<Pending> pending = std::move(queue_);
        queue_.clear();
        QPointer<ReceiverConnection> alive(this);
        auto failure = ReceiverAnswer::Failure::Timeout;
        for (Pending& request : pending) {
            if (request.completion) {
                request.completion(ReceiverAnswer{failure, {}});
                if (!alive) {
                    return;
                }
            }
            failure = ReceiverAnswer::Failure::Closed;
        }
    });
    connect(&socket_, &QTcpSocket::connected, this, &ReceiverConnection::writeCurrent);
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { readAvailable(false); });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { readAvailable(true); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (closing_ || ended_ || error == QAbstractSocket::RemoteHostClosedError) {
            return;  // a closing peer is seen as a disconnection
        }
        if (queue_.empty()) {
            if (pinned_) {
                endPinned();
            }
            return;
        }
        // An unwritten front request means the error came before the connection could carry it, so
        // the receiver never saw it: Refused. Once written, it is Closed instead.
        const bool refused = !queue_.front().written;
        closeSocket();
        received_.clear();
        if (pinned_ && !refused) {
            endPinned();
            return;
        }
        fail(refused ? ReceiverAnswer::Failure::Refused : ReceiverAnswer::Failure::Closed);
    });
}

ReceiverConnection::~ReceiverConnection()
{
    abandon();
}

void ReceiverConnection::send(ReceiverRequest request, int timeoutMilliseconds, Completion completion)
{
    if (ended_) {
        // Completions never run inside the call.
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)] {
                if (completion) {
                    completion(ReceiverAnswer{ReceiverAnswer::Failure::Closed, {}});
                }
            },
            Qt::QueuedConnection);
        return;
    }
    queue_.push_back(Pending{std::move(request), timeoutMilliseconds, std::move(completion)});
    // Only a request that finds the queue empty starts itself; the others wait for those before
    // them. So a deadline runs from the moment a request reaches the front, not from send().
    if (queue_.size() == 1) {
        pump();
    }
}

void ReceiverConnection::pin()
{
    pinned_ = true;
}

bool ReceiverConnection::startEncryption(const airplay::HapChannelKeys& keys)
{
    std::optional<airplay::HapFrameWriter> writer = airplay::HapFrameWriter::create(keys.writeKey().view());
    std::optional<airplay::HapFrameReader> reader = airplay::HapFrameReader::create(keys.readKey().view());
    if (!writer || !reader) {
        return false;
    }
    // New keys bring counters at zero, so both halves change together. Call it when no plaintext
    // answer is still due: from here reader_ takes all input as frames.
    writer_ = std::move(writer);
    reader_ = std::move(reader);
    // When this runs inside a completion, readAvailable() goes on after it; with received_ empty
    // its loop stops, and no leftover plaintext mixes with decrypted data.
    received_.clear();
    pinned_ = true;
    return true;
}

void ReceiverConnection::reset()
{
    closeSocket();
    deadline_.stop();
    writer_.reset();
    reader_.reset();
    received_.clear();
    pinned_ = false;
    ended_ = false;
    if (!queue_.empty()) {
        // The front request may have gone out on the old connection; unmarked, it is written again
        // on the new one, in plaintext and with a fresh deadline.
        queue_.front().written = false;
        pump();
    }
}

void ReceiverConnection::abandon()
{
    queue_.clear();
    deadline_.stop();
    closeSocket();
    received_.clear();
}

void ReceiverConnection::closeSocket()
{
    // abort() reports the disconnection at once, from inside the call: not a
    // peer's doing, so the handlers must not take it for one.
    closing_ = true;
    socket_.abort();
    closing_ = false;
}

void ReceiverConnection::pump()
{
    if (queue_.empty() || ended_) {
        return;
    }
    deadline_.start(queue_.front().timeout);
    // While the socket is still connecting neither branch applies: the connected signal brings the
    // request to writeCurrent(). The deadline already runs, so it covers connecting too.
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        writeCurrent();
    } else if (socket_.state() == QAbstractSocket::UnconnectedState) {
        received_.clear();
        socket_.connectToHost(QHostAddress(address_), port_);
    }
}

void ReceiverConnection::writeCurrent()
{
    if (queue_.empty() || queue_.front().written || ended_) {
        return;
    }
    Pending& pending = queue_.front();
    if (socket_.bytesToWrite() > largestUnwritten) {
        pending.written = true;  // fails as a request the receiver dropped
        endAsClosed();
        return;
    }
    const ReceiverRequest& request = pending.request;
    QByteArray message = request.method + ' ' + request.target + ' ' + request.protocol + "\r\n";
    if (request.protocol.startsWith("HTTP/")) {
        const QHostAddress host(address_);
        // An IPv6 address needs brackets to keep its colons apart from the port's: ::1 with port
        // 7000 gives [::1]:7000.
        message += "Host: " +
                   (host.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address_.toLatin1() + ']'
                                                                    : address_.toLatin1()) +
                   ':' + QByteArray::number(port_) + "\r\n";
    }
    message += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    for (const QByteArray& header : request.headers) {
        message += header + "\r\n";
    }
    message += "\r\n" + request.body;
    pending.written = true;
    if (!writer_) {
        socket_.write(message);
        return;
    }
    const std::optional<airplay::Bytes> sealed = writer_->seal(byteView(message));
    if (!sealed) {
        endPinned();
        return;
    }
    socket_.write(reinterpret_cast<const char*>(sealed->data()), static_cast<qint64>(sealed->size()));
}

void ReceiverConnection::readAvailable(bool closedByPeer)
{
    if (closing_ || ended_) {
        return;
    }
    // At most readChunkBytes: the socket's read buffer holds no more.
    const QByteArray raw = socket_.readAll();
    // Bytes nobody asked for would be taken as the answer to the next request, so they end the
    // connection.
    if (!raw.isEmpty() && !awaitingAnswer()) {
        endAsClosed();
        return;
    }
    if (reader_) {
        airplay::HapFrameReader::Result opened = reader_->feed(byteView(raw));
        if (std::holds_alternative<airplay::HapFrameReader::Error>(opened)) {
            endPinned();
            return;
        }
        const airplay::Bytes& plaintext = std::get<airplay::Bytes>(opened);
        received_.append(reinterpret_cast<const char*>(plaintext.data()), static_cast<qsizetype>(plaintext.size()));
    } else {
        received_ += raw;
    }

    QPointer<ReceiverConnection> alive(this);
    while (!queue_.empty() && queue_.front().written && !received_.isEmpty()) {
        airplay::HttpResponse response;
        qsizetype consumed = 0;
        // An HTTP body without a length ends with the connection, and an answer to HEAD has no
        // body, so the parser is told of both.
        const auto parsed = airplay::parseHttpResponse(received_, closedByPeer, queue_.front().request.method == "HEAD",
                                                       response, consumed);
        if (parsed == airplay::ParseResult::NeedMore) {
            break;
        }
        if (parsed == airplay::ParseResult::Malformed) {
            closeSocket();
            received_.clear();
            if (pinned_) {
                endPinned();
            } else {
                fail(ReceiverAnswer::Failure::Malformed);
            }
            return;
        }
        received_.remove(0, consumed);
        // A receiver that says it closes: the next request goes on a new
        // connection, opened when finish() moves on.
        const bool closeAfter = !pinned_ && response.header("connection").find("close") != std::string::npos;
        if (closeAfter) {
            closeSocket();
            received_.clear();
        }
        finish(ReceiverAnswer{ReceiverAnswer::Failure::None, std::move(response)});
        // The completion may have deleted this object or ended the connection. After closeAfter,
        // finish() may already be connecting anew for the next request, so this pass must not go
        // on.
        if (!alive || ended_ || closeAfter) {
            return;
        }
    }
    if (!received_.isEmpty() && !awaitingAnswer()) {
        endAsClosed();  // more than the answer
        return;
    }
    if (!closedByPeer) {
        return;
    }
    received_.clear();
    if (pinned_) {
        endPinned();
        return;
    }
    if (!queue_.empty()) {
        if (queue_.front().written) {
            fail(ReceiverAnswer::Failure::Closed);
        } else {
            pump();  // a kept-alive connection closed before we wrote: reopen
        }
    }
}

void ReceiverConnection::finish(ReceiverAnswer answer)
{
    deadline_.stop();
    if (queue_.empty()) {
        return;
    }
    // Taken off the queue before it is called, so that a send() from inside the completion queues
    // behind the requests still waiting.
    Completion completion = std::move(queue_.front().completion);
    queue_.pop_front();
    QPointer<ReceiverConnection> alive(this);
    if (completion) {
        completion(answer);
    }
    // If that send() found the queue empty it has pumped already; once the request is out, written
    // keeps it from being started twice.
    if (alive && !ended_ && !queue_.empty() && !queue_.front().written) {
        pump();
    }
}

void ReceiverConnection::fail(ReceiverAnswer::Failure failure)
{
    finish(ReceiverAnswer{failure, {}});
}

void ReceiverConnection::endAsClosed()
{
    closeSocket();
    received_.clear();
    // Three outcomes: a pinned connection ends, an unpinned one fails the request whose answer was
    // due, and a request not yet written is tried on a new connection.
    if (pinned_) {
        endPinned();
    } else if (awaitingAnswer()) {
        fail(ReceiverAnswer::Failure::Closed);
    } else if (!queue_.empty()) {
        pump();
    }
}

void ReceiverConnection::endPinned()
{
    if (ended_) {
        return;
    }
    // Set before anything is signalled: a send() from a closed() slot or a completion is then
    // answered Closed later instead of joining the queue.
    ended_ = true;
    deadline_.stop();
    closeSocket();
    received_.clear();
    // closed() comes first, then the completions in queue order, from a local that outlives this
    // object if a slot deletes it.
    std::deque<Pending> pending = std::move(queue_);
    queue_.clear();
    QPointer<ReceiverConnection> alive(this);
    emit closed();
    for (Pending& request : pending) {
        if (!alive) {
            return;
        }
        if (request.completion) {
            request.completion(ReceiverAnswer{ReceiverAnswer::Failure::Closed, {}});
        }
    }
}

}  // namespace desktop::airplay
