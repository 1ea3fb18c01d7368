// AirPlaySession against the HomeKit receiver double (tests/e2e/doubles, run as a
// child process on 127.0.0.1) when the receiver sends what nobody asked for
// on the control connection, and when the environment names a proxy. What
// a receiver sends unasked is cut off at once: the session goes on as after
// a closed connection, or ends as for a dropped receiver once the connection
// carries pairing or encryption.
#include "tests/platform/support/FakeCredentialStore.h"
#include "tests/platform/support/ProxyEnvironment.h"
#include "tests/platform/support/ReceiverDoubleProcess.h"
#include "platform/desktop/airplay/session/AirPlaySession.h"
#include "platform/desktop/strings/UserMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace desktop;
using namespace desktop::airplay;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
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
// hold, so that a receiver that is cut off cannot have sent it all.
constexpr int floodBytes = 32 * 1024 * 1024;

class SessionBoundsTest : public testing::Test {
protected:
    // The double hashes SRP's numbers as our side does (see AirPlaySessionTest).
    ReceiverDoubleProcess* startReceiver(QJsonObject options)
    {
        options.insert("kind", "appletv");
        options.insert("duration", 60);
        options.insert("srp_padding", "stripped");
        options.insert("srp_wire", "padded");
        QString error;
        receiver_ = ReceiverDoubleProcess::start({{"double", "hap"}, {"options", options}}, error);
        EXPECT_TRUE(receiver_) << error.toStdString();
        return receiver_.get();
    }

    // `flags` 0x44 offers transient pairing; without them the receiver asks
    // for its PIN.
    std::unique_ptr<AirPlaySession> startSession(const char* address, const char* flags = nullptr,
                                                 AirPlaySession::Timings timings = {})
    {
        SessionRequest request;
        request.receiverName = QStringLiteral("Living Room");
        request.address = QString::fromLatin1(address);
        request.port = receiver_->port();
        request.txt = receiver_->txt();
        request.txt["deviceid"] = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (flags != nullptr) {
            request.txt["flags"] = flags;
        }
        request.mediaAddress = QStringLiteral("https://127.0.0.1:8443/clip.mp4");
        std::unique_ptr<AirPlaySession> session = AirPlaySession::create(std::move(request), store_, timings);
        EXPECT_TRUE(session);
        if (session) {
            QObject::connect(session.get(), &ReceiverSession::secretRequested, session.get(),
                             [this](SecretKind, bool) { ++prompts_; });
            QObject::connect(session.get(), &ReceiverSession::finished, session.get(),
                             [this](SessionEnd end) { end_ = end; });
            session->start();
        }
        return session;
    }

    bool playing(const AirPlaySession& session)
    {
        return waitUntil([&] { return session.state().phase == SessionPhase::Playing || end_; }) &&
               session.state().phase == SessionPhase::Playing;
    }

    // The double floods its newest control connection: {"sent", "cut_off"}.
    QJsonObject flood() { return receiver_->ask({{"do", "flood"}, {"bytes", floodBytes}}).toObject(); }

    std::string ending() const
    {
        if (!end_) {
            return "not ended";
        }
        return desktop::sessionEndSentence(*end_).toStdString() + " (" + std::to_string(static_cast<int>(end_->reason)) + ")";
    }

    FakeCredentialStore store_;
    std::unique_ptr<ReceiverDoubleProcess> receiver_;
    int prompts_ = 0;
    std::optional<SessionEnd> end_;
};

// The PIN dialog may stay open for as long as the person likes; the
// connection then carries no pairing state yet, so the next request simply
// opens another.
TEST_F(SessionBoundsTest, BytesNobodyAskedForWhileThePinIsAskedForAreCutOffAndPairingGoesOn)
{
    ASSERT_TRUE(startReceiver({{"pin", "2718"}}));
    auto session = startSession("127.0.0.1");
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return prompts_ > 0 || end_; })) << ending();
    ASSERT_EQ(prompts_, 1) << ending();

    const QJsonObject flooded = flood();
    EXPECT_TRUE(flooded.value("cut_off").toBool()) << flooded.value("sent").toInteger() << " bytes taken";
    EXPECT_FALSE(end_) << ending();

    session->submitPin(QStringLiteral("2718"));
    EXPECT_TRUE(playing(*session)) << ending();
}

// While the video plays nothing is asked between polls; the connection is
// encrypted, so its end is the session's.
TEST_F(SessionBoundsTest, BytesNobodyAskedForWhilePlayingEndTheSessionAsDropped)
{
    ASSERT_TRUE(startReceiver({}));
    AirPlaySession::Timings timings;
    timings.pollInterval = 60000;
    timings.feedbackInterval = 60000;
    auto session = startSession("127.0.0.1", "0x44", timings);
    ASSERT_TRUE(session);
    ASSERT_TRUE(playing(*session)) << ending();

    const QJsonObject flooded = flood();
    EXPECT_TRUE(flooded.value("cut_off").toBool()) << flooded.value("sent").toInteger() << " bytes taken";
    ASSERT_TRUE(waitUntil([&] { return end_.has_value(); }, 5000)) << ending();
    EXPECT_EQ(end_->reason, SessionEndReason::SessionDropped) << ending();
}

// With the proxy variables set, the whole session (control connection,
// event connection) still goes to the receiver itself. 0.0.0.0 is this host,
// and not an address the proxy rules leave alone as they do loopback.
TEST_F(SessionBoundsTest, ASessionGoesStraightToTheReceiverWhateverTheEnvironmentSays)
{
    ProxyEnvironment environment;
    ASSERT_TRUE(environment.listening());
    ASSERT_TRUE(startReceiver({}));
    auto session = startSession(ProxyEnvironment::anyHost, "0x44");
    ASSERT_TRUE(session);
    EXPECT_TRUE(playing(*session)) << ending();
    EXPECT_FALSE(receiver_->requestsTo("POST", "/play").isEmpty());
    EXPECT_EQ(environment.connections(), 0);
}

}  // namespace
