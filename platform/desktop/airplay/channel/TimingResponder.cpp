/*
 * Answers a receiver's clock queries over UDP. The factory binds a socket to the given local
 * address on a port the system picks; from then on each readyRead drains the socket, drops
 * datagrams from other senders or of the wrong kind, and sends back a 32-byte reply stamped with
 * our clock. Replies that went out whole are counted.
 */
#include "platform/desktop/airplay/channel/TimingResponder.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>

#include <chrono>
#include <cstdint>

namespace desktop::airplay {

namespace {

constexpr std::uint8_t query = 0x52;
constexpr std::uint8_t reply = 0x53;
constexpr std::uint64_t secondsFrom1900To1970 = 2208988800ULL;

// Now as an NTP timestamp: seconds since 1900 and a 32-bit fraction.
std::uint64_t ntpNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    const std::uint64_t seconds = static_cast<std::uint64_t>(micros / 1000000) + secondsFrom1900To1970;
    // The microseconds left over are below 2^20, so the shift stays within 64 bits; half a second,
    // 500000, becomes 0x80000000.
    const std::uint64_t fraction = (static_cast<std::uint64_t>(micros % 1000000) << 32) / 1000000;
    return seconds << 32 | fraction;
}

// Writes the value highest byte first into the eight bytes from `at`; the packet must already
// reach that far.
void putTimestamp(QByteArray& packet, int at, std::uint64_t value)
{
    for (int index = 0; index < 8; ++index) {
        packet[at + index] = static_cast<char>((value >> (56 - 8 * index)) & 0xFF);
    }
}

}  // namespace

std::unique_ptr<TimingResponder> TimingResponder::create(const QHostAddress& local, const QHostAddress& receiver,
                                                         QObject* parent)
{
    if (local.isNull() || receiver.isNull()) {
        return nullptr;
    }
    std::unique_ptr<TimingResponder> responder(new TimingResponder(receiver, parent));
    // Port 0 lets the system choose; port() then tells which one.
    if (!responder->socket_.bind(local, 0)) {
        return nullptr;
    }
    return responder;
}

TimingResponder::TimingResponder(QHostAddress receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver))
{
    // Qt would otherwise follow proxy variables and the desktop's settings.
    socket_.setProxy(QNetworkProxy::NoProxy);
    connect(&socket_, &QUdpSocket::readyRead, this, &TimingResponder::readPending);
}

void TimingResponder::readPending()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram(packetSize * 2);
        // Taken before the checks, so that our own processing time falls between the receive and
        // send stamps.
        const std::uint64_t received = ntpNow();
        if (!datagram.senderAddress().isEqual(receiver_, QHostAddress::ConvertV4MappedToIPv4)) {
            continue;
        }
        const QByteArray data = datagram.data();
        // The mask drops the top bit: 0xD2 & 0x7F is 0x52. Shorter packets are dropped too, since
        // bytes up to 31 are read below.
        if (data.size() < packetSize || (static_cast<std::uint8_t>(data[1]) & 0x7F) != query) {
            continue;
        }
        QByteArray answer(packetSize, '\0');
        answer[0] = static_cast<char>(0x80);
        answer[1] = static_cast<char>(0x80 | reply);
        answer[2] = data[2];
        answer[3] = data[3];
        // Their send time is our origin time.
        for (int index = 0; index < 8; ++index) {
            answer[8 + index] = data[24 + index];
        }
        putTimestamp(answer, 16, received);
        // The clock is read again here, as close to the sending as possible.
        putTimestamp(answer, 24, ntpNow());
        if (socket_.writeDatagram(answer, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())) ==
            packetSize) {
            ++answered_;
        }
    }
}

}  // namespace desktop::airplay
