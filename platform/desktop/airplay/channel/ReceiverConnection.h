#pragma once

// The control connection to one receiver: HTTP/1.1 and RTSP/1.0 requests on
// one QTcpSocket, answered one at a time in order, each with a deadline;
// after pairing, the same connection encrypted (HapFrameWriter/Reader).
//
// Until it is pinned, a connection the receiver closes is reopened for the
// next request, as plain HTTP receivers close kept-alive connections at will.
// Once pinned (pairing state or encryption lives on it), the end of the
// connection is the end of the session: it takes no more requests (until
// reset()), and every request still queued fails with Closed and closed() is
// emitted, whether a request was waiting or not; when the end is a request's
// deadline, that request fails with Timeout instead, and closed() is not
// emitted.
//
// What a receiver may make us hold is bounded: at most one answer of
// airplay::kMaxResponseBytes (larger is Malformed), and nothing at all while
// no request is waiting for its answer. Bytes that arrive then answer
// nothing; they end the connection as if the receiver had closed it (a
// pinned one ends the session), since a peer could otherwise send them for
// as long as a PIN dialog stays open. A receiver that leaves more than
// largestUnwritten of what we sent unread is not reading: the same.
// No proxy, whatever the environment or the desktop says.
//
// Main thread only; everything is asynchronous. Completions run from the
// event loop; a completion may send more, pin, start encryption, reset or
// destroy the connection. Destroying it drops the queue without completions.

#include "platform/desktop/airplay/channel/HapChannelKeys.h"
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"
#include "platform/desktop/airplay/channel/ReceiverAnswer.h"
#include "platform/desktop/airplay/channel/ReceiverRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

namespace desktop::airplay {

class ReceiverConnection final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const ReceiverAnswer&)>;

    // What Qt takes from the socket before we look at it, so that every
    // bound below is checked at least this often.
    static constexpr qint64 readChunkBytes = 64 * 1024;
    // Each of our requests is far smaller (the largest, /play, carries the
    // media's address, which the request rules keep under 16 KiB).
    static constexpr qint64 largestUnwritten = 64 * 1024;

    ReceiverConnection(QString address, quint16 port, QObject* parent = nullptr);
    ~ReceiverConnection() override;

    void send(ReceiverRequest request, int timeoutMilliseconds, Completion completion);

    // From now on the connection must not end (see above).
    void pin();
    bool pinned() const { return pinned_; }
    // Encrypts from the next request written, and decrypts what arrives after
    // the answer being completed. Call from the completion of the answer that
    // precedes encryption (pair-verify M4, transient pair-setup M4).
    [[nodiscard]] bool startEncryption(const airplay::HapChannelKeys& keys);
    // Closes the socket, forgets encryption and the pin; the next request
    // opens a new connection. Requests still queued stay queued.
    void reset();
    // Drops every request without completions and closes.
    void abandon();

    // Our end of the connection: where the receiver reaches us.
    QHostAddress localAddress() const { return socket_.localAddress(); }

signals:
    // A pinned connection ended other than by a deadline: closed by the
    // receiver, a frame that does not decrypt, an answer we cannot read,
    // bytes nobody asked for, or a receiver that does not read.
    void closed();

private:
    struct Pending {
        ReceiverRequest request;
        int timeout;
        Completion completion;
        bool written = false;
    };

    void pump();
    void writeCurrent();
    void readAvailable(bool closedByPeer);
    bool awaitingAnswer() const { return !queue_.empty() && queue_.front().written; }
    // The receiver sent what nobody asked for, or stopped reading.
    void endAsClosed();
    void finish(ReceiverAnswer answer);
    void fail(ReceiverAnswer::Failure failure);
    void endPinned();
    void closeSocket();

    QString address_;
    quint16 port_;
    QTcpSocket socket_;
    QTimer deadline_;
    QByteArray received_;  // plaintext not yet parsed
    std::deque<Pending> queue_;
    bool pinned_ = false;
    bool ended_ = false;
    bool closing_ = false;
    std::optional<airplay::HapFrameWriter> writer_;
    std::optional<airplay::HapFrameReader> reader_;
};

}  // namespace desktop::airplay
