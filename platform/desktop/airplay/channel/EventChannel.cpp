/*
 * Connects to the receiver's event port, decrypts what arrives and answers each whole request with
 * a fixed 200. Data goes from the socket through reader_ into received_, where answerWaiting()
 * parses requests in order and answer() seals each reply with writer_. When too much output is
 * unread, held_ stops that loop until bytesWritten starts it again. Failed connection attempts
 * come back to open() through the retry_ timer; failures once connected go to end(), which resets
 * the state and emits closed().
 */
#include "platform/desktop/airplay/channel/EventChannel.h"

#include "platform/desktop/airplay/channel/HapChannelKeys.h"
#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/HttpRequest.h"

#include <QHostAddress>
#include <QNetworkProxy>

namespace desktop::airplay {

std::unique_ptr<EventChannel> EventChannel::create(const QString& address, quint16 port, airplay::ByteView secret,
                                                   QObject* parent)
{
    std::optional<airplay::HapChannelKeys> keys = airplay::HapChannelKeys::events(secret);
    if (!keys || port == 0) {
        return nullptr;
    }
    std::optional<airplay::HapFrameWriter> writer = airplay::HapFrameWriter::create(keys->writeKey().view());
    std::optional<airplay::HapFrameReader> reader = airplay::HapFrameReader::create(keys->readKey().view());
    if (!writer || !reader) {
        return nullptr;
    }
    return std::unique_ptr<EventChannel>(
        new EventChannel(address, port, std::move(*writer), std::move(*reader), parent));
}

EventChannel::EventChannel(QString address, quint16 port, airplay::HapFrameWriter writer,
                           airplay::HapFrameReader reader, QObject* parent)
    : QObject(parent), address_(std::move(address)), port_(port), writer_(std::move(writer)),
      reader_(std::move(reader))
{
    // Qt would otherwise follow proxy variables and the desktop's settings.
    socket_.setProxy(QNetworkProxy::NoProxy);
    socket_.setReadBufferSize(readChunkBytes);
    retry_.setSingleShot(true);
    retry_.setInterval(retryMilliseconds);
    connect(&retry_, &QTimer::timeout, this, &EventChannel::open);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        open_ = true;
        emit connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &EventChannel::readAvailable);
    // Room has opened in the send buffer. A receiver that only now reads may send nothing more, so
    // waiting answers cannot depend on the next readyRead.
    connect(&socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (held_ && open_) {
            answerWaiting();
        }
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (!closing_ && open_) {
            end();
        }
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (closing_) {
            return;
        }
        if (open_) {
            end();
            return;
        }
        // open() does nothing unless the socket is unconnected, so it is brought there before the
        // timer calls open() again; closing_ keeps the handlers quiet meanwhile.
        closing_ = true;
        socket_.abort();
        closing_ = false;
        // open() has counted this attempt already: after the fifth failure attempts_ is 5, 5 < 5
        // is false and unreachable() follows.
        if (attempts_ < connectAttempts) {
            retry_.start();
        } else {
            emit unreachable();
        }
    });
}

EventChannel::~EventChannel()
{
    close();
}

void EventChannel::open()
{
    if (open_ || socket_.state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    ++attempts_;
    socket_.connectToHost(QHostAddress(address_), port_);
}

void EventChannel::close()
{
    retry_.stop();
    // abort() can signal a disconnection from inside the call while open_ is still true; closing_
    // keeps that from reaching end() and emitting closed().
    closing_ = true;
    socket_.abort();
    closing_ = false;
    open_ = false;
    held_ = false;
    received_.clear();
}

void EventChannel::end()
{
    close();
    emit closed();
}

void EventChannel::readAvailable()
{
    // At most readChunkBytes: the socket's read buffer holds no more.
    const QByteArray raw = socket_.readAll();
    airplay::HapFrameReader::Result opened = reader_.feed(byteView(raw));
    if (std::holds_alternative<airplay::HapFrameReader::Error>(opened)) {
        end();
        return;
    }
    const airplay::Bytes& plaintext = std::get<airplay::Bytes>(opened);
    received_.append(reinterpret_cast<const char*>(plaintext.data()), static_cast<qsizetype>(plaintext.size()));
    answerWaiting();
}

void EventChannel::answerWaiting()
{
    qsizetype taken = 0;
    held_ = false;
    while (taken < received_.size()) {
        if (socket_.bytesToWrite() > largestUnwritten) {
            held_ = true;
            break;
        }
        // Parsed where it lies: the requests before it are dropped once, below.
        const QByteArray rest = QByteArray::fromRawData(received_.constData() + taken, received_.size() - taken);
        airplay::HttpRequest request;
        qsizetype consumed = 0;
        const airplay::ParseResult parsed = airplay::parseHttpRequest(rest, request, consumed);
        if (parsed == airplay::ParseResult::NeedMore) {
            break;
        }
        // end() clears received_, which rest points into, so nothing of it is used after this.
        if (parsed == airplay::ParseResult::Malformed || consumed > largestRequestBytes ||
            !answer(request.header("cseq"))) {
            end();
            return;
        }
        taken += consumed;
    }
    received_.remove(0, taken);
    // What is left is a partial request, or requests held back. With 200 KiB kept, a further 57
    // KiB makes 257 KiB, over the 256 KiB bound, and the connection ends.
    if (received_.size() > largestRequestBytes) {
        end();
    }
}

bool EventChannel::answer(const std::string& sequence)
{
    QByteArray message = "RTSP/1.0 200 OK\r\n";
    if (!sequence.empty()) {
        message += "CSeq: " + QByteArray::fromStdString(sequence) + "\r\n";
    }
    message += "Audio-Latency: 0\r\nContent-Length: 0\r\n\r\n";
    // Sealing advances the writer's counter, so frames must reach the socket in the order they
    // were sealed.
    const std::optional<airplay::Bytes> sealed = writer_.seal(byteView(message));
    if (!sealed) {
        return false;
    }
    socket_.write(reinterpret_cast<const char*>(sealed->data()), static_cast<qint64>(sealed->size()));
    ++answered_;
    return true;
}

}  // namespace desktop::airplay
