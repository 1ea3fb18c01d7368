#pragma once

// Our side of the NTP-style timing a current receiver may ask for after SETUP
// ("timingProtocol": "NTP"): it sends 32-byte queries (RTP-like header
// 0x80 0xD2, a sequence number, then reference, receive and send times as
// 64-bit NTP timestamps) to the port we name, and we answer each at once
// (0x80 0xD3, the same sequence number, its send time as our origin, our
// receive and send times). Video by URL does not depend on the clock, but a
// receiver may wait for it. Bound on the address the receiver reaches us at.
// Main thread only.

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <memory>

class TimingResponder final : public QObject {
    Q_OBJECT

public:
    static constexpr int packetSize = 32;

    // Nothing when no port can be bound on `local`.
    [[nodiscard]] static std::unique_ptr<TimingResponder> create(const QHostAddress& local, QObject* parent = nullptr);

    quint16 port() const { return socket_.localPort(); }
    int answered() const { return answered_; }

private:
    explicit TimingResponder(QObject* parent);
    void readPending();

    QUdpSocket socket_;
    int answered_ = 0;
};
