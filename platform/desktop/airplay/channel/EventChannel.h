#pragma once

// The event connection of a session with a current receiver: we connect to
// the `eventPort` its SETUP answer names, encrypted with the "Events-Salt"
// keys, and the receiver asks us things on it (POST /command, ...). Every
// request is answered "RTSP/1.0 200 OK" with its CSeq and "Audio-Latency: 0":
// a receiver whose requests go unanswered drops the session after about 30 s.
//
// A connection that fails is tried again a second later, five attempts in
// all, as some receivers open the port a moment after naming it.
//
// What the receiver may make us hold is bounded. Requests waiting to be
// answered take at most largestRequestBytes, one whole request included;
// past it, or on a request we cannot read, the connection ends. Answers are
// written only while no more than largestUnwritten of earlier ones is unread
// by the receiver; the requests after wait until it reads. So a receiver that
// asks and never reads ends up past the first bound. No proxy, whatever the
// environment or the desktop says.
//
// Main thread only; asynchronous. connected() once, then closed() when the
// receiver ends it, a frame does not decrypt, or a request is past the bounds
// above or cannot be read (not after close()); unreachable() instead of
// connected() when every attempt failed.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <string>

namespace desktop::airplay {

class EventChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr int connectAttempts = 5;
    static constexpr int retryMilliseconds = 1000;
    // What Qt takes from the socket before we look at it.
    static constexpr qint64 readChunkBytes = 64 * 1024;
    // Receivers ask small things here (a command and its property list, a
    // few KiB): room for far larger ones, not for a peer's whole output.
    static constexpr qsizetype largestRequestBytes = 256 * 1024;
    // Some hundreds of answers, which a receiver that reads never leaves.
    static constexpr qint64 largestUnwritten = 64 * 1024;

    // The keys derive from `secret` (pair-verify's shared secret, or the
    // transient session key); nothing when they cannot.
    [[nodiscard]] static std::unique_ptr<EventChannel> create(const QString& address, quint16 port,
                                                              airplay::ByteView secret, QObject* parent = nullptr);
    ~EventChannel() override;

    void open();
    void close();
    int answered() const { return answered_; }

signals:
    void connected();
    // Could not connect after every attempt.
    void unreachable();
    void closed();

private:
    EventChannel(QString address, quint16 port, airplay::HapFrameWriter writer, airplay::HapFrameReader reader,
                 QObject* parent);

    void readAvailable();
    // Answers what has arrived, while the receiver reads what we write.
    void answerWaiting();
    [[nodiscard]] bool answer(const std::string& sequence);
    void end();

    QString address_;
    quint16 port_;
    QTcpSocket socket_;
    QTimer retry_;
    int attempts_ = 0;
    bool open_ = false;
    bool closing_ = false;
    int answered_ = 0;
    bool held_ = false;  // answers wait for the receiver to read
    airplay::HapFrameWriter writer_;
    airplay::HapFrameReader reader_;
    QByteArray received_;
};

}  // namespace desktop::airplay
