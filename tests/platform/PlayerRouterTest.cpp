/*
 * Tests how PlayerRouter hands playback from the local MediaEngine to a receiver and back. The
 * router and engine are real; the receiver is a FakeSession, made by the factory the fixture gives
 * the router. A test calls routeTo(), then speaks for the receiver through the fake's play() and
 * finish(), and checks the router's state, the engine's wish to play and the list of calls the
 * fake was sent. session() has something to return only once routeTo() has made a session.
 */
#include "tests/platform/PlatformFixture.h"
#include "tests/platform/Printers.h"

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/routing/PlayerRouter.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace desktop;
using namespace desktop::airplay;

namespace {

// A session that does what the test tells it and remembers what it was told.
class FakeSession final : public ReceiverSession {
public:
    explicit FakeSession(SessionRequest request) : request(std::move(request)) {}

    void start() override { calls.push_back("start"); }
    SessionState state() const override { return current; }
    void submitPin(const QString& pin) override { calls.push_back("pin " + pin.toStdString()); }
    void submitPassword(const QString& password) override { calls.push_back("password " + password.toStdString()); }
    void cancel() override
    {
        calls.push_back("cancel");
        // Ends within the call, unlike stop(), so the router hears of the end before cancel()
        // returns.
        finish({SessionEndReason::Cancelled});
    }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    // The fraction is cut off: 31 and 31.9 both give "seek 31".
    void seekTo(double seconds) override { calls.push_back("seek " + std::to_string(static_cast<int>(seconds))); }
    // The end arrives through the event loop, so a test must let events run to see it. The timer
    // is bound to this session and is dropped if the session is destroyed first.
    void stop() override
    {
        calls.push_back("stop");
        // A receiver takes a moment to hear it.
        QTimer::singleShot(50, this, [this] { finish({SessionEndReason::Stopped}); });
    }

    // Speaks for the receiver: reports a position and duration in seconds, which also marks the
    // session as playing.
    void play(double position, double duration, bool paused = false)
    {
        current = {SessionPhase::Playing, position, duration, paused};
        emit stateChanged();
    }
    void finish(SessionEnd end)
    {
        // Set before the signal, so a slot that reads state() finds the session finished. The
        // position is left as last reported.
        current.phase = SessionPhase::Finished;
        emit finished(end);
    }

    SessionRequest request;
    SessionState current;
    std::vector<std::string> calls;
};

class PlayerRouterTest : public testing::Test {
protected:
    PlayerRouterTest()
        : engine("https://127.0.0.1:9/clip.mp4"),
          router(engine, [this](const SessionRequest& request) -> std::unique_ptr<ReceiverSession> {
              auto session = std::make_unique<FakeSession>(request);
              // The router owns the session; this plain pointer is good only for as long as the
              // router keeps it.
              sessions.push_back(session.get());
              return session;
          })
    {
        router.setAllowsExternalPlayback(true);
        // Both names are the same, so one string serves for the request's receiverName and for
        // problem().
        receiver.serviceName = receiver.name = QStringLiteral("Living Room");
        receiver.address = QStringLiteral("127.0.0.1");
        receiver.port = 7000;
        receiver.txt = {{"deviceid", "58:55:CA:1A:E2:88"}, {"features", "0x5A7FFFF7,0x1E"}};
    }

    FakeSession& session() const { return *sessions.back(); }

    bool engineWasAskedTo(const std::string& command) const
    {
        for (const auto& reply : engine.replies()) {
            if (reply.command == command) {
                return true;
            }
        }
        return false;
    }

    // The order of these members counts: the router is built from the engine and its factory fills
    // the list, so both are declared before it and outlive it.
    MediaEngine engine;
    std::vector<FakeSession*> sessions;
    PlayerRouter router;
    AirPlayReceiver receiver;
};

TEST_F(PlayerRouterTest, ARouteStartsASessionForTheVeryAddressFromWhereThePlayerWas)
{
    engine.seekTo(42.5);
    engine.play();
    // A spy catches only what is emitted after it is made, so it comes before the route.
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    router.routeTo(receiver);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(session().request.receiverName, QStringLiteral("Living Room"));
    EXPECT_EQ(session().request.mediaAddress, QStringLiteral("https://127.0.0.1:9/clip.mp4"));
    EXPECT_DOUBLE_EQ(session().request.startSeconds, 42.5);
    EXPECT_FALSE(session().request.startPaused);
    EXPECT_EQ(session().request.txt.at("deviceid"), "58:55:CA:1A:E2:88");
    EXPECT_EQ(session().calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(router.isRemote());
    EXPECT_TRUE(router.isConnecting());
    EXPECT_TRUE(router.state().waiting);
    EXPECT_FALSE(engine.wantsToPlay()) << "paused here while the receiver connects";

    // The receiver's first report ends the connecting phase. The single outcome below shows that
    // nothing was announced before it.
    session().play(43, 120);
    EXPECT_FALSE(router.isConnecting());
    EXPECT_DOUBLE_EQ(router.state().position, 43);
    EXPECT_EQ(router.state().duration, 120.0);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.first().first().toString(), QStringLiteral("Playing on Living Room"));
}

TEST_F(PlayerRouterTest, TheControlsDriveTheReceiverWhileRouted)
{
    router.routeTo(receiver);
    session().play(10, 120);
    router.pause();
    // The fake's pause() only notes the call and reports no new state, so the router must show the
    // pause without waiting for the receiver. The position after the seek below works the same
    // way.
    EXPECT_TRUE(router.state().paused);
    router.play();
    router.seekTo(30, false);  // a drag in progress: not sent
    router.seekTo(31, true);
    EXPECT_DOUBLE_EQ(router.state().position, 31);
    EXPECT_EQ(session().calls, (std::vector<std::string>{"start", "pause", "resume", "seek 31"}));
}

TEST_F(PlayerRouterTest, ThePersonIsAskedForWhatTheReceiverWantsAndTheAnswerGoesBack)
{
    QSignalSpy asked(&router, &PlayerRouter::secretRequested);
    router.routeTo(receiver);
    emit session().secretRequested(SecretKind::Pin, false);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().at(0).toString(), QStringLiteral("Living Room"));
    EXPECT_EQ(asked.first().at(1).value<SecretKind>(), SecretKind::Pin);
    router.answerSecret(QStringLiteral("1234"));
    EXPECT_EQ(session().calls.back(), "password 1234");
    // A second answer with no question pending goes nowhere.
    router.answerSecret(QStringLiteral("9999"));
    EXPECT_EQ(session().calls.back(), "password 1234");

    // A second question raises the signal again, this time with its third argument true.
    emit session().secretRequested(SecretKind::Pin, true);
    EXPECT_TRUE(asked.last().at(2).toBool()) << "says the last one was wrong";
}

TEST_F(PlayerRouterTest, DecliningBringsPlaybackBackHereWithTheReasonKept)
{
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    router.routeTo(receiver);
    emit session().secretRequested(SecretKind::Password, false);
    // No events run between this call and the checks, so playback has to be back here by the time
    // it returns.
    router.declineSecret();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")), QStringLiteral("Cancelled before it played"));
    ASSERT_FALSE(outcomes.isEmpty());
    EXPECT_TRUE(outcomes.last().first().toString().startsWith(QStringLiteral("Could not play on Living Room: ")));
}

TEST_F(PlayerRouterTest, ASessionThatEndsBringsPlaybackBackAtTheReceiversPosition)
{
    const struct {
        SessionEnd end;
        const char* problem;
    } cases[] = {
        {{SessionEndReason::NoAnswer}, nullptr},
        {{SessionEndReason::SessionDropped}, nullptr},
        {{SessionEndReason::Refused, 403}, nullptr},
        {{SessionEndReason::BackOff, 0, 30}, nullptr},
    };
    for (const auto& testCase : cases) {
        // One router goes through the cases in turn, with a new session for each.
        router.routeTo(receiver);
        session().play(64, 120);
        session().finish(testCase.end);
        EXPECT_FALSE(router.isRemote());
        EXPECT_EQ(router.problem(QStringLiteral("Living Room")), sessionEndSentence(testCase.end));
        EXPECT_DOUBLE_EQ(router.state().position, 64) << "local playback takes up from where the receiver was";
        // The test itself does not start the engine; the wish to play has to follow from the
        // receiver, which last reported that it was not paused.
        EXPECT_TRUE(engine.wantsToPlay());
    }
}

TEST_F(PlayerRouterTest, ThisComputerStopsTheReceiverAndTheApplicationWaitsForIt)
{
    router.routeTo(receiver);
    session().play(20, 120, true);
    // Kept by reference because the router has left this session by the time its calls are read,
    // yet must not have destroyed it.
    FakeSession& first = session();
    router.routeToLocal();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(first.calls.back(), "stop");
    EXPECT_DOUBLE_EQ(router.state().position, 20);
    EXPECT_FALSE(engine.wantsToPlay()) << "paused there, paused here";
    // The stopped session lives until its receiver has heard it.
    QElapsedTimer waited;
    waited.start();
    PlayerRouter::finishPendingRequests(1500);
    // The fake ends 50 ms after stop and the limit is 1500 ms, so staying under 1000 shows that
    // the wait does not use up its limit.
    EXPECT_LT(waited.elapsed(), 1000);
}

TEST_F(PlayerRouterTest, LeavingThePlayerWithoutMediaStopsTheReceiver)
{
    router.routeTo(receiver);
    session().play(5, 120);
    FakeSession& active = session();
    router.stop();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(active.calls.back(), "stop");
    // The wait is a static function, not tied to this router: it gives the stopped session time to
    // end before the next test begins.
    PlayerRouter::finishPendingRequests(1500);
}

TEST_F(PlayerRouterTest, WithoutExternalPlaybackNothingIsRouted)
{
    router.setAllowsExternalPlayback(false);
    router.routeTo(receiver);
    // An empty list means that the factory was not even called.
    EXPECT_TRUE(sessions.empty());
    EXPECT_FALSE(router.isRemote());
}

}  // namespace

namespace {

// Toggles made while connecting are held as a wish and compared with the receiver's first report;
// a command goes out only if the two differ. Playing here and toggled once, the wish is paused, so
// a receiver that starts playing is sent "pause". Toggled twice, the wish is to play again and
// nothing is sent. With no toggle there is no wish, and a receiver that starts paused stays
// paused.
TEST_F(PlayerRouterTest, PlayOrPauseWhileTheReceiverIsReachedIsWhatItDoesOnceItPlays)
{
    const struct {
        const char* what;
        bool playingHere;
        std::vector<const char*> keys;  // toggles while connecting
        bool receiverStartsPaused;
        bool paused;
        // Null where no command may be sent.
        const char* sentOnConfirmation;
    } cases[] = {
        {"paused while connecting", true, {"toggle"}, false, true, "pause"},
        {"paused and played again", true, {"toggle", "toggle"}, false, false, nullptr},
        {"played while connecting a paused video", false, {"toggle"}, true, false, "resume"},
        {"nothing asked: the receiver's state stands", true, {}, true, true, nullptr},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        if (testCase.playingHere) {
            engine.play();
        } else {
            engine.pause();
        }
        router.routeTo(receiver);
        // Only the number of entries counts; their text is not read.
        for ([[maybe_unused]] const char* key : testCase.keys) {
            router.togglePlayPause();
        }
        // Leaves "start" and whatever else was sent while connecting out of the comparison.
        const std::size_t before = session().calls.size();
        session().play(12, 120, testCase.receiverStartsPaused);
        EXPECT_EQ(router.state().paused, testCase.paused);
        const std::vector<std::string> sent(session().calls.begin() + static_cast<std::ptrdiff_t>(before),
                                            session().calls.end());
        if (testCase.sentOnConfirmation != nullptr) {
            EXPECT_EQ(sent, std::vector<std::string>{testCase.sentOnConfirmation});
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // Back to local playback, so the next case starts a route of its own.
        router.routeToLocal();
    }
}

}  // namespace
