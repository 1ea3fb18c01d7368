// What a receiver on the network can make us hold on each channel to it,
// with the receiver played by a small server in the test: the control
// connection (ReceiverConnection), the event connection (EventChannel) and
// the timing responder (TimingResponder). Each peer here floods, asks
// without reading, or answers what nobody asked, and the channel must end
// (or ignore it) rather than hold what it sends.
#include "tests/platform/support/ProxyEnvironment.h"
#include "platform/desktop/airplay/channel/EventChannel.h"
#include "platform/desktop/airplay/channel/HapChannelKeys.h"
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"
#include "platform/desktop/airplay/channel/ReceiverConnection.h"
#include "platform/desktop/airplay/channel/TimingResponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace desktop;
using namespace desktop::airplay;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Far more than the kernel's buffers on both ends of a loopback connection
// hold, so that a peer that is cut off cannot have sent it all.
constexpr qint64 floodBytes = 32 * 1024 * 1024;

// The receiver's end: accepts connections on 127.0.0.1 and keeps them. A
// peer that does not read takes one byte and then leaves the rest to the
// kernel, whose buffers fill.
class Peer {
public:
    explicit Peer(bool reads = true) : reads_(reads)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                if (!reads_) {
                    socket->setReadBufferSize(1);
                }
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) { written_ += bytes; });
                sockets_.push_back(socket);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    int connections() const { return static_cast<int>(sockets_.size()); }
    QTcpSocket* latest() const { return sockets_.empty() ? nullptr : sockets_.back(); }
    // What the kernel took from us, on every connection.
    qint64 written() const { return written_; }

    bool connected() { return waitUntil([this] { return latest() != nullptr; }); }
    bool closedByTheOtherEnd() const
    {
        return latest() != nullptr && latest()->state() == QAbstractSocket::UnconnectedState;
    }
    // Reads until `count` whole heads have come.
    bool readHeads(int count, QByteArray& seen)
    {
        return waitUntil([&] {
            seen += latest()->readAll();
            return seen.count("\r\n\r\n") >= count;
        });
    }

private:
    bool reads_;
    QTcpServer server_;
    std::vector<QTcpSocket*> sockets_;  // children of server_
    qint64 written_ = 0;
};

// How many times `sender` emitted `signal` since.
template <typename Sender, typename Signal>
std::shared_ptr<int> counter(Sender* sender, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

const QByteArray answerWithoutBody = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

ReceiverRequest get(const QByteArray& path)
{
    ReceiverRequest request;
    request.method = "GET";
    request.target = path;
    return request;
}

// The control connection.

struct UnaskedCase {
    const char* name;
    bool pinned;
    bool behindTheAnswer;  // in the same write as the answer, or after it came
};

void PrintTo(const UnaskedCase& example, std::ostream* out)
{
    *out << example.name;
}

class UnaskedBytesTest : public testing::TestWithParam<UnaskedCase> {};

// Bytes that arrive while no request waits for its answer (all the time a
// PIN dialog is open, say) answer nothing: the connection ends as if the
// receiver had closed it, without taking more than a read's worth.
TEST_P(UnaskedBytesTest, EndTheConnectionAsIfTheReceiverHadClosedIt)
{
    const UnaskedCase& example = GetParam();
    Peer peer;
    ReceiverConnection connection(QStringLiteral("127.0.0.1"), peer.port());
    if (example.pinned) {
        connection.pin();
    }
    const auto closed = counter(&connection, &ReceiverConnection::closed);
    std::optional<ReceiverAnswer> answer;
    connection.send(get("/info"), 5000, [&](const ReceiverAnswer& received) { answer = received; });
    QByteArray seen;
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.readHeads(1, seen));
    const QByteArray flood(floodBytes, 'x');
    if (example.behindTheAnswer) {
        peer.latest()->write(answerWithoutBody + flood);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    } else {
        peer.latest()->write(answerWithoutBody);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        peer.latest()->write(flood);
    }
    EXPECT_TRUE(answer->succeeded());
    EXPECT_TRUE(waitUntil([&] { return peer.closedByTheOtherEnd(); }));
    EXPECT_LT(peer.written(), flood.size() / 2) << "the flood was taken";

    std::optional<ReceiverAnswer> next;
    connection.send(get("/info"), 5000, [&](const ReceiverAnswer& received) { next = received; });
    if (example.pinned) {
        // A pinned connection's end is the session's.
        EXPECT_EQ(*closed, 1);
        ASSERT_TRUE(waitUntil([&] { return next.has_value(); }));
        EXPECT_EQ(next->failure, ReceiverAnswer::Failure::Closed);
    } else {
        // As for a kept-alive connection the receiver closed: the next
        // request goes on a new one.
        EXPECT_EQ(*closed, 0);
        ASSERT_TRUE(waitUntil([&] { return peer.connections() == 2; }));
        seen.clear();
        ASSERT_TRUE(peer.readHeads(1, seen));
        peer.latest()->write(answerWithoutBody);
        ASSERT_TRUE(waitUntil([&] { return next.has_value(); }));
        EXPECT_TRUE(next->succeeded());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnaskedBytesTest,
    testing::Values(UnaskedCase{"after_the_answer", false, false}, UnaskedCase{"after_the_answer_pinned", true, false},
                    UnaskedCase{"behind_the_answer", false, true}, UnaskedCase{"behind_the_answer_pinned", true, true}),
    [](const testing::TestParamInfo<UnaskedCase>& info) { return info.param.name; });

struct AnswerSizeCase {
    const char* name;
    qsizetype body;
    bool taken;
};

void PrintTo(const AnswerSizeCase& example, std::ostream* out)
{
    *out << example.name;
}

class AnswerSizeTest : public testing::TestWithParam<AnswerSizeCase> {};

// An answer is held whole up to the bound, however it arrives, and past it
// the connection refuses to wait for the rest.
TEST_P(AnswerSizeTest, AnAnswerIsTakenUpToTheBoundAndNoFurther)
{
    const AnswerSizeCase& example = GetParam();
    Peer peer;
    ReceiverConnection connection(QStringLiteral("127.0.0.1"), peer.port());
    std::optional<ReceiverAnswer> answer;
    connection.send(get("/playback-info"), 5000, [&](const ReceiverAnswer& received) { answer = received; });
    QByteArray seen;
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.readHeads(1, seen));
    peer.latest()->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(example.body) + "\r\n\r\n" +
                         QByteArray(example.body, 'p'));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    if (example.taken) {
        ASSERT_TRUE(answer->succeeded());
        EXPECT_EQ(answer->response.body.size(), example.body);
    } else {
        EXPECT_EQ(answer->failure, ReceiverAnswer::Failure::Malformed);
        EXPECT_TRUE(waitUntil([&] { return peer.closedByTheOtherEnd(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerSizeTest,
    testing::Values(AnswerSizeCase{"just_under_the_bound", airplay::kMaxResponseBytes - 1024, true},
                    AnswerSizeCase{"past_the_bound", airplay::kMaxResponseBytes + 1024, false},
                    AnswerSizeCase{"far_past_the_bound", floodBytes, false}),
    [](const testing::TestParamInfo<AnswerSizeCase>& info) { return info.param.name; });

class UnreadRequestsTest : public testing::TestWithParam<bool> {};

// A receiver that answers each request without reading it leaves what we
// write in our buffer: past a bound, it is taken as gone.
TEST_P(UnreadRequestsTest, AReceiverThatDoesNotReadWhatWeSendIsTakenAsGone)
{
    const bool pinned = GetParam();
    constexpr int requests = 64;
    Peer peer(false);
    ReceiverConnection connection(QStringLiteral("127.0.0.1"), peer.port());
    if (pinned) {
        connection.pin();
    }
    const auto closed = counter(&connection, &ReceiverConnection::closed);
    int answered = 0;
    std::optional<ReceiverAnswer::Failure> failure;
    std::function<void()> next = [&] {
        ReceiverRequest request;
        request.method = "POST";
        request.target = "/feedback";
        request.body = QByteArray(1024 * 1024, 'b');
        connection.send(std::move(request), 5000, [&](const ReceiverAnswer& received) {
            if (received.failure != ReceiverAnswer::Failure::None) {
                failure = received.failure;
                return;
            }
            if (++answered < requests) {
                next();
                peer.latest()->write(answerWithoutBody);
            }
        });
    };
    next();
    ASSERT_TRUE(peer.connected());
    peer.latest()->write(answerWithoutBody);
    ASSERT_TRUE(waitUntil([&] { return failure.has_value() || answered == requests; }));
    EXPECT_EQ(failure, ReceiverAnswer::Failure::Closed) << answered << " requests answered";
    EXPECT_LT(answered, requests);
    EXPECT_EQ(*closed, pinned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadRequestsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "pinned" : "not_pinned"; });

// The event connection: the receiver asks, we answer.

const airplay::Bytes eventSecret(32, 0x5A);

// The receiver's side of the event connection: it writes with the keys we
// read with, and the other way round.
class EventPeer {
public:
    explicit EventPeer(bool reads = true) : peer(reads)
    {
        std::optional<airplay::HapChannelKeys> keys = airplay::HapChannelKeys::events(eventSecret);
        writer.emplace(*airplay::HapFrameWriter::create(keys->readKey().view()));
        reader.emplace(*airplay::HapFrameReader::create(keys->writeKey().view()));
        channel = EventChannel::create(QStringLiteral("127.0.0.1"), peer.port(), eventSecret);
    }

    bool open()
    {
        if (!channel) {
            return false;
        }
        channel->open();
        return peer.connected();
    }

    void ask(const QByteArray& requests)
    {
        const std::optional<airplay::Bytes> sealed = writer->seal(airplay::ByteView(
            reinterpret_cast<const std::uint8_t*>(requests.constData()), static_cast<std::size_t>(requests.size())));
        peer.latest()->write(reinterpret_cast<const char*>(sealed->data()), static_cast<qint64>(sealed->size()));
    }

    // Everything answered so far, decrypted.
    QByteArray answers()
    {
        const QByteArray raw = peer.latest()->readAll();
        const auto opened = reader->feed(airplay::ByteView(reinterpret_cast<const std::uint8_t*>(raw.constData()),
                                                           static_cast<std::size_t>(raw.size())));
        if (const auto* plaintext = std::get_if<airplay::Bytes>(&opened)) {
            answered_.append(reinterpret_cast<const char*>(plaintext->data()),
                             static_cast<qsizetype>(plaintext->size()));
        }
        return answered_;
    }

    Peer peer;
    std::optional<airplay::HapFrameWriter> writer;
    std::optional<airplay::HapFrameReader> reader;
    std::unique_ptr<EventChannel> channel;

private:
    QByteArray answered_;
};

QByteArray command(int sequence, const QByteArray& body = {})
{
    return "POST /command RTSP/1.0\r\nCSeq: " + QByteArray::number(sequence) +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Many more answers than the channel leaves unread at a time: it waits for the
// receiver to read them, and answers every one.
TEST(EventChannelBounds, EveryRequestOfABurstIsAnsweredWhileTheReceiverReads)
{
    constexpr int requests = 5000;
    EventPeer receiver;
    ASSERT_TRUE(receiver.open());
    const auto closed = counter(receiver.channel.get(), &EventChannel::closed);
    QByteArray burst;
    for (int sequence = 1; sequence <= requests; ++sequence) {
        burst += command(sequence);
    }
    receiver.ask(burst);
    ASSERT_TRUE(waitUntil([&] { return receiver.answers().count("RTSP/1.0 200 OK") == requests; }))
        << receiver.answers().count("RTSP/1.0 200 OK");
    EXPECT_TRUE(receiver.answers().endsWith("CSeq: " + QByteArray::number(requests) +
                                            "\r\nAudio-Latency: 0\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(receiver.channel->answered(), requests);
    EXPECT_EQ(*closed, 0);
}

struct EventBoundCase {
    const char* name;
    bool reads;
    std::function<QByteArray()> requests;
    int count;  // requests in it
};

void PrintTo(const EventBoundCase& example, std::ostream* out)
{
    *out << example.name;
}

class EventBoundsTest : public testing::TestWithParam<EventBoundCase> {};

TEST_P(EventBoundsTest, RequestsPastTheBoundEndTheChannel)
{
    const EventBoundCase& example = GetParam();
    EventPeer receiver(example.reads);
    ASSERT_TRUE(receiver.open());
    const auto closed = counter(receiver.channel.get(), &EventChannel::closed);
    receiver.ask(example.requests());
    EXPECT_TRUE(waitUntil([&] { return *closed == 1; })) << receiver.channel->answered() << " answered";
    EXPECT_LT(receiver.channel->answered(), example.count);
    EXPECT_TRUE(waitUntil([&] { return receiver.peer.closedByTheOtherEnd(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventBoundsTest,
    testing::Values(
        EventBoundCase{"one_request_larger_than_the_bound", true,
                       [] { return command(1, QByteArray(EventChannel::largestRequestBytes, 'c')); }, 1},
        // Each answer repeats the request's CSeq, so it is as long as the
        // request: a receiver that never reads them fills our buffer as fast
        // as it asks.
        EventBoundCase{"a_receiver_that_asks_and_never_reads", false,
                       [] {
                           QByteArray requests;
                           const QByteArray request = "POST /command RTSP/1.0\r\nCSeq: " + QByteArray(16 * 1024, '7') +
                                                      "\r\nContent-Length: 0\r\n\r\n";
                           for (int index = 0; index < 2048; ++index) {
                               requests += request;
                           }
                           return requests;
                       },
                       2048}),
    [](const testing::TestParamInfo<EventBoundCase>& info) { return info.param.name; });

// Proxies: Qt follows the variables that name one unless told otherwise, and
// a receiver's address is one it would send through a proxy.

TEST(ReceiverChannels, GoStraightToTheReceiverWhateverTheEnvironmentSays)
{
    ProxyEnvironment environment;
    ASSERT_TRUE(environment.listening());

    Peer control;
    ReceiverConnection connection(QString::fromLatin1(ProxyEnvironment::anyHost), control.port());
    std::optional<ReceiverAnswer> answer;
    connection.send(get("/info"), 3000, [&](const ReceiverAnswer& received) { answer = received; });
    ASSERT_TRUE(waitUntil([&] { return control.latest() != nullptr || answer.has_value(); }));
    QByteArray seen;
    ASSERT_TRUE(control.latest() != nullptr && control.readHeads(1, seen));
    control.latest()->write(answerWithoutBody);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->succeeded());

    Peer events;
    std::unique_ptr<EventChannel> channel =
        EventChannel::create(QString::fromLatin1(ProxyEnvironment::anyHost), events.port(), eventSecret);
    ASSERT_TRUE(channel);
    const auto connected = counter(channel.get(), &EventChannel::connected);
    channel->open();
    EXPECT_TRUE(waitUntil([&] { return *connected == 1 && events.connections() == 1; }));
    EXPECT_EQ(environment.connections(), 0);
}

// The timing responder.

QByteArray timingQuery(quint16 sequence, quint64 sendTime)
{
    QByteArray query(TimingResponder::packetSize, '\0');
    query[0] = static_cast<char>(0x80);
    query[1] = static_cast<char>(0xD2);
    query[2] = static_cast<char>(sequence >> 8);
    query[3] = static_cast<char>(sequence & 0xFF);
    for (int index = 0; index < 8; ++index) {
        query[24 + index] = static_cast<char>((sendTime >> (56 - 8 * index)) & 0xFF);
    }
    return query;
}

class TimingResponderTest : public testing::TestWithParam<const char*> {};

// Only the receiver of the session gets an answer: anyone else who asks
// (with a forged source, say) would turn the responder into a reflector.
TEST_P(TimingResponderTest, AnswersTheReceiverAndNobodyElse)
{
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    std::unique_ptr<TimingResponder> responder =
        TimingResponder::create(local, QHostAddress(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(responder);
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(local, 0));

    // The responder reads its queries in the order they came: once the
    // receiver's is answered, the stranger's has been seen.
    stranger.writeDatagram(timingQuery(1, 0x1111), local, responder->port());
    receiver.writeDatagram(timingQuery(2, 0x2222), local, responder->port());
    ASSERT_TRUE(waitUntil([&] { return receiver.hasPendingDatagrams(); }));
    const QByteArray reply = receiver.receiveDatagram().data();
    ASSERT_EQ(reply.size(), TimingResponder::packetSize);
    EXPECT_EQ(static_cast<quint8>(reply[1]), 0xD3);
    EXPECT_EQ(static_cast<quint8>(reply[3]), 2);
    EXPECT_EQ(reply.mid(8, 8), timingQuery(2, 0x2222).mid(24, 8)) << "its send time is our origin";
    EXPECT_EQ(responder->answered(), 1);
    EXPECT_FALSE(stranger.hasPendingDatagrams());
}

INSTANTIATE_TEST_SUITE_P(AsTheSessionKnowsIt, TimingResponderTest, testing::Values("127.0.0.1", "::ffff:127.0.0.1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("::") == 0 ? "mapped" : "plain";
                         });

}  // namespace
