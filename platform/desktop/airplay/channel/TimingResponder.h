#pragma once

// Our side of the NTP-style timing a current receiver may ask for after SETUP
// ("timingProtocol": "NTP"): it sends 32-byte queries (RTP-like header
// 0x80 0xD2, a sequence number, then reference, receive and send times as
// 64-bit NTP timestamps) to the port we name, and we answer each at once
// (0x80 0xD3, the same sequence number, its send time as our origin, our
// receive and send times). Video by URL does not depend on the clock, but a
// receiver may wait for it. Bound on the address the receiver reaches us at,
// it answers the receiver of the session alone: an answer to anyone who asks
// would make us a reflector for whatever address a sender writes as its own.
// No proxy, whatever the environment or the desktop says. Main thread only.

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <memory>

namespace desktop::airplay {

class TimingResponder final : public QObject {
    Q_OBJECT

public:
    static constexpr int packetSize = 32;

    // Answers queries from `receiver` (an IPv4 address also in its IPv6
    // mapped form). Nothing when no port can be bound on `local`, or when
    // `receiver` is no address.
    [[nodiscard]] static std::unique_ptr<TimingResponder> create(const QHostAddress& local, const QHostAddress& receiver,
                                                                 QObject* parent = nullptr);

    quint16 port() const { return socket_.localPort(); }
    int answered() const { return answered_; }

private:
    TimingResponder(QHostAddress receiver, QObject* parent);
    void readPending();

    QHostAddress receiver_;
    QUdpSocket socket_;
    int answered_ = 0;
};

}  // namespace desktop::airplay
