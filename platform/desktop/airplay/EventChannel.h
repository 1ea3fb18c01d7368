#pragma once

// The event connection of a session with a current receiver: we connect to
// the `eventPort` its SETUP answer names, encrypted with the "Events-Salt"
// keys, and the receiver asks us things on it (POST /command, ...). Every
// request is answered "RTSP/1.0 200 OK" with its CSeq and "Audio-Latency: 0":
// a receiver whose requests go unanswered drops the session after about 30 s.
//
// A refused connection is tried again, up to five times a second apart, as
// some receivers open the port a moment after naming it.
//
// Main thread only; asynchronous. connected() once, then closed() when the
// receiver ends it or a frame does not decrypt (not after close()).

#include "Bytes.h"
#include "HapFrameReader.h"
#include "HapFrameWriter.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class EventChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr int connectAttempts = 5;
    static constexpr int retryMilliseconds = 1000;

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
    void end();

    QString address_;
    quint16 port_;
    QTcpSocket socket_;
    QTimer retry_;
    int attempts_ = 0;
    bool open_ = false;
    bool closing_ = false;
    int answered_ = 0;
    airplay::HapFrameWriter writer_;
    airplay::HapFrameReader reader_;
    QByteArray received_;
};
