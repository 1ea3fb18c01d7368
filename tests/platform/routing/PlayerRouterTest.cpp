/*
 * Drives a PlayerRouter between a fake local engine and fake receiver sessions, and checks what
 * each side is told and what the router reports. A test calls routeTo, the router gets a session
 * from the fixture's factory, and the test then acts as the receiver by calling play or finish on
 * that session or emitting its signals. The fakes log their calls as text, so comparing whole
 * lists proves the order and also that nothing else was sent. When a session ends or its receiver
 * vanishes, playback returns as one engine reload at the receiver's last position.
 */
#include "tests/platform/support/Printers.h"
#include "tests/platform/support/RoutingFakes.h"

#include "platform/desktop/routing/MediaPlayback.h"
#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/desktop/routing/ReceiverDirectory.h"
#include "platform/desktop/routing/RetiredSessions.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace desktop;
using namespace desktop::airplay;
using namespace desktop::fakes;

namespace {

// The router owns the sessions the factory makes; the fixture keeps only plain pointers to look at
// them. The order of the members matters: the router is declared after the engine, the directory,
// the retired sessions and the session list it works with, so it is built after them and destroyed
// before them.
class PlayerRouterTest : public testing::Test {
protected:
    PlayerRouterTest()
        : router(engine, directory, retired, [this](const SessionRequest& request) -> std::unique_ptr<ReceiverSession> {
              // No session is how the factory says that this kind of receiver cannot be used; the
              // router turns it into CannotBeUsedFromHere.
              if (!reachable) {
                  return nullptr;
              }
              auto session = std::make_unique<FakeSession>(request);
              sessions.push_back(session.get());
              return session;
          })
    {
        // Routing has to be allowed first: without it routeTo makes no session, and session()
        // would have nothing to return.
        router.setAllowsExternalPlayback(true);
        receiver = receiverNamed(QStringLiteral("Living Room"));
        directory.set({receiver, receiverNamed(QStringLiteral("Kitchen"))});
    }

    // The newest session. It needs a routeTo that succeeded before it, as back() on an empty
    // vector is undefined; after a second route it means the second receiver.
    FakeSession& session() const { return *sessions.back(); }
    // What the engine was told since the test last looked.
    std::vector<std::string> engineCalls() { return std::exchange(engine.calls, {}); }

    FakePlayback engine;
    FakeDirectory directory;
    RetiredSessions retired;
    // Read at the moment a session is asked for, so a test must change it before routeTo.
    bool reachable = true;
    std::vector<FakeSession*> sessions;
    PlayerRouter router;
    AirPlayReceiver receiver;
};

TEST_F(PlayerRouterTest, ARouteStartsASessionForTheVeryAddressFromWhereThePlayerWas)
{
    engine.seekTo(42.5);
    engine.play();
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
    // The seek and the play are the test's own calls and only the pause is the router's. The log
    // writes the seek as 42, while the request above kept the full 42.5.
    EXPECT_EQ(engineCalls(), (std::vector<std::string>{"seek 42", "play", "pause"}))
        << "paused here, not unloaded, while the receiver connects";

    // The receiver's first word that it plays ends the connecting phase. From here the position is
    // the receiver's 43, no longer the 42.5 it was asked to start from.
    session().play(43, 120);
    EXPECT_FALSE(router.isConnecting());
    EXPECT_DOUBLE_EQ(router.state().position, 43);
    EXPECT_EQ(router.state().duration, 120.0);
    EXPECT_EQ(engineCalls(), std::vector<std::string>{"stop"}) << "nothing fetched here once the receiver plays";
    ASSERT_EQ(outcomes.size(), 1);
    const auto outcome = outcomes.first().first().value<RouteOutcome>();
    EXPECT_EQ(outcome.kind, RouteOutcome::Kind::PlayingOnReceiver);
    EXPECT_EQ(outcome.receiverName, QStringLiteral("Living Room"));
}

TEST_F(PlayerRouterTest, TheControlsDriveTheReceiverWhileRouted)
{
    router.routeTo(receiver);
    session().play(10, 120);
    router.pause();
    EXPECT_TRUE(router.state().paused);
    router.play();
    router.seekTo(30, false);  // a drag in progress: not sent
    router.seekTo(31, true);
    EXPECT_DOUBLE_EQ(router.state().position, 31);
    // The drag to 30 leaves no entry: only the seek marked as final reaches the receiver.
    EXPECT_EQ(session().calls, (std::vector<std::string>{"start", "pause", "resume", "seek 31"}));
}

// A receiver takes the rate asked for, or keeps one of its own: what it
// reports after the control is what the controls show, and what comes back here.
TEST_F(PlayerRouterTest, TheSpeedGoesToTheReceiverAsFarAsItTakesIt)
{
    struct Case {
        const char* what;
        double asked;
        double reported;
    };
    // Each round is a full trip there and back. In the last, 1.25 is asked for and shown, the
    // receiver reports 1.2, and 1.2 is then what the controls show and what the engine gets on
    // return.
    for (const Case& each : {Case{"takes it", 2, 2}, Case{"keeps normal speed", 1.5, 1}, Case{"rounds it", 1.25, 1.2}}) {
        SCOPED_TRACE(each.what);
        router.routeTo(receiver);
        session().play(10, 120);
        router.setSpeed(each.asked);
        EXPECT_DOUBLE_EQ(router.state().speed, each.asked) << "shown as asked while on its way";
        EXPECT_EQ(session().calls.back(), "rate " + QString::number(each.asked).toStdString());
        // Stands for the receiver's own report: the new rate is put in place first, and the signal
        // then makes the router read it.
        session().current.rate = each.reported;
        emit session().stateChanged();
        EXPECT_DOUBLE_EQ(router.state().speed, each.reported);
        router.routeToLocal();
        EXPECT_DOUBLE_EQ(engine.speed(), each.reported) << "here it plays on at the receiver's speed";
        EXPECT_DOUBLE_EQ(router.state().speed, each.reported);
        // Back to normal, or the speed left by this round would carry over into the next one.
        engine.setSpeed(1);
    }
}

TEST_F(PlayerRouterTest, ASpeedChosenHereGoesToTheReceiverOnceItPlays)
{
    // Set while playing locally, the speed is held back while the session connects and sent as a
    // rate command right after the receiver starts to play.
    router.setSpeed(1.5);
    EXPECT_DOUBLE_EQ(router.state().speed, 1.5);
    router.routeTo(receiver);
    EXPECT_EQ(session().calls, std::vector<std::string>{"start"}) << "nothing sent before the receiver plays";
    session().play(10, 120);
    EXPECT_EQ(session().calls, (std::vector<std::string>{"start", "rate 1.5"}));
}

TEST_F(PlayerRouterTest, ThePersonIsAskedForWhatTheReceiverWantsAndTheAnswerGoesBack)
{
    // The signal carries the receiver's name, the kind of secret and whether the previous answer
    // was wrong. The session knows only the last two; the router adds the name. An answer uses up
    // the question, so a further answer is passed on only after the session asks again.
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

    emit session().secretRequested(SecretKind::Pin, true);
    EXPECT_TRUE(asked.last().at(2).toBool()) << "says the last one was wrong";
}

TEST_F(PlayerRouterTest, DecliningBringsPlaybackBackHereWithTheReasonKept)
{
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    router.routeTo(receiver);
    emit session().secretRequested(SecretKind::Password, false);
    // Declining ends the attempt before anything has played. The problem is stored under the
    // receiver's name, so it can still be read once the route is gone.
    router.declineSecret();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")).kind, RouteProblem::Kind::CancelledBeforePlaying);
    ASSERT_FALSE(outcomes.isEmpty());
    const auto outcome = outcomes.last().first().value<RouteOutcome>();
    EXPECT_EQ(outcome.kind, RouteOutcome::Kind::CouldNotPlay);
    EXPECT_EQ(outcome.receiverName, QStringLiteral("Living Room"));
}

TEST_F(PlayerRouterTest, ASessionThatEndsBringsPlaybackBackAtTheReceiversPosition)
{
    // Different ways for a session to fail, all handled alike: the route is dropped, and the
    // reason and status reach the stored problem unchanged.
    const SessionEnd ends[] = {
        {SessionEndReason::NoAnswer},
        {SessionEndReason::SessionDropped},
        {SessionEndReason::Refused, 403},
        {SessionEndReason::BackOff, 0, 30},
    };
    for (const SessionEnd& end : ends) {
        SCOPED_TRACE(static_cast<int>(end.reason));
        router.routeTo(receiver);
        session().play(64, 120);
        // Throws away what routing itself logged on the engine, so that the comparison below sees
        // only the return.
        engineCalls();
        session().finish(end);
        EXPECT_FALSE(router.isRemote());
        const RouteProblem problem = router.problem(QStringLiteral("Living Room"));
        EXPECT_EQ(problem.kind, RouteProblem::Kind::SessionEnded);
        EXPECT_EQ(problem.end.reason, end.reason);
        EXPECT_EQ(problem.end.status, end.status);
        EXPECT_EQ(engineCalls(), std::vector<std::string>{"reload 64 playing"})
            << "local playback takes up from where the receiver was, as it was";
        // Problems are kept for each receiver by name: trouble with one must not mark another.
        EXPECT_EQ(router.problem(QStringLiteral("Kitchen")).kind, RouteProblem::Kind::None);
    }
    // A new attempt clears the last one's problem.
    router.routeTo(receiver);
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")).kind, RouteProblem::Kind::None);
}

TEST_F(PlayerRouterTest, ThisComputerStopsTheReceiverAndTheApplicationWaitsForIt)
{
    router.routeTo(receiver);
    // The third argument makes the receiver start paused, which the engine must take over on
    // return.
    session().play(20, 120, true);
    FakeSession& first = session();
    router.routeToLocal();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(first.calls.back(), "stop");
    EXPECT_DOUBLE_EQ(router.state().position, 20);
    EXPECT_FALSE(engine.wantsToPlay()) << "paused there, paused here";
    // The stopped session lives, in the application's keeping, until its
    // receiver has heard it.
    EXPECT_FALSE(retired.isEmpty());
    // finishPending may wait up to 1500 ms. Coming back in under 1000 shows that it returned
    // because the session was done, not because the time ran out.
    QElapsedTimer waited;
    waited.start();
    retired.finishPending(1500);
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_TRUE(retired.isEmpty());
}

TEST_F(PlayerRouterTest, LeavingThePlayerWithoutMediaStopsTheReceiver)
{
    router.routeTo(receiver);
    session().play(5, 120);
    FakeSession& active = session();
    // Unlike routeToLocal, this leaves nothing to play: the receiver is stopped, and the engine's
    // last call is a stop as well. The session is still handed to the retired ones until its stop
    // has gone through.
    router.stop();
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(active.calls.back(), "stop");
    EXPECT_EQ(engineCalls().back(), "stop");
    retired.finishPending(1500);
    EXPECT_TRUE(retired.isEmpty());
}

TEST_F(PlayerRouterTest, WithoutExternalPlaybackNothingIsRouted)
{
    // Undoes what the fixture allowed. The refusal comes before the factory is asked, so no
    // session is ever made.
    router.setAllowsExternalPlayback(false);
    router.routeTo(receiver);
    EXPECT_TRUE(sessions.empty());
    EXPECT_FALSE(router.isRemote());
}

}  // namespace

namespace {

// Toggles made while connecting are not lost: the router keeps the wish and, once the receiver
// plays, sends a command only if the receiver's state differs from it. One toggle on a playing
// video means paused, so a receiver that starts playing gets "pause". Two toggles mean playing
// again, which already matches, so nothing is sent. With no toggle there is no wish, and a
// receiver that starts paused stays paused.
TEST_F(PlayerRouterTest, PlayOrPauseWhileTheReceiverIsReachedIsWhatItDoesOnceItPlays)
{
    const struct {
        const char* what;
        bool playingHere;
        std::vector<const char*> keys;  // toggles while connecting
        bool receiverStartsPaused;
        bool paused;
        const char* sentOnConfirmation;
    } cases[] = {
        {"paused while connecting", true, {"toggle"}, false, true, "pause"},
        {"paused and played again", true, {"toggle", "toggle"}, false, false, nullptr},
        {"played while connecting a paused video", false, {"toggle"}, true, false, "resume"},
        {"nothing asked: the receiver's state stands", true, {}, true, true, nullptr},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Set anew in every round, because the round before leaves the engine in a state of its
        // own.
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
        // Marks the end of the log before the receiver confirms, so that "start" is left out and
        // only what the confirmation sets off is compared.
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
        // Ends the route, so that the next row connects through a new session.
        router.routeToLocal();
    }
}

TEST_F(PlayerRouterTest, AReceiverThatLeavesTheNetworkIsGivenUpAndPlaybackComesBack)
{
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    router.routeTo(receiver);
    session().play(30, 120);
    FakeSession& gone = session();
    engineCalls();
    // A new list without the Living Room is all that happens: the session itself reports nothing,
    // so the router has to notice the loss from the directory.
    directory.set({receiverNamed(QStringLiteral("Kitchen"))});
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")).kind, RouteProblem::Kind::LeftTheNetwork);
    EXPECT_EQ(engineCalls(), std::vector<std::string>{"reload 30 playing"});
    EXPECT_EQ(gone.calls.back(), "cancel") << "given up, not told to stop: it cannot be reached";
    ASSERT_FALSE(outcomes.isEmpty());
    EXPECT_EQ(outcomes.last().first().value<RouteOutcome>().kind, RouteOutcome::Kind::CouldNotPlay);
}

TEST_F(PlayerRouterTest, AReceiverOfAKindItCannotReachIsSaidSoAndPlaybackStaysHere)
{
    reachable = false;
    engine.play();
    engineCalls();
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    router.routeTo(receiver);
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")).kind, RouteProblem::Kind::CannotBeUsedFromHere);
    // The engine is paused before the router learns that there is no session, so it has to be set
    // going again: at 0, where it was, and playing, as it was before the attempt.
    EXPECT_EQ(engineCalls(), (std::vector<std::string>{"pause", "reload 0 playing"}));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.first().first().value<RouteOutcome>().problem.kind, RouteProblem::Kind::CannotBeUsedFromHere);
}

TEST_F(PlayerRouterTest, AReceiverThatFinishesTheVideoLeavesItHerePausedAtItsEnd)
{
    router.routeTo(receiver);
    session().play(119, 120);
    engineCalls();
    // The one end that stores no problem. The video comes back at 119, the last position the
    // receiver gave, and paused, so it does not start again by itself.
    session().finish({SessionEndReason::EndedOnReceiver});
    EXPECT_FALSE(router.isRemote());
    EXPECT_EQ(engineCalls(), std::vector<std::string>{"reload 119 paused"});
    EXPECT_EQ(router.problem(QStringLiteral("Living Room")).kind, RouteProblem::Kind::None) << "not a failure";
}

TEST_F(PlayerRouterTest, WhatTheReceiverWouldNotDoIsSaidAndItPlaysOn)
{
    router.routeTo(receiver);
    session().play(10, 120);
    // Created only now, so that the outcome for the successful start is not counted and the
    // refusal is the only entry.
    QSignalSpy outcomes(&router, &PlayerRouter::routeOutcome);
    // A refused control is not the end of the session: it is announced with the receiver's status,
    // and the route stays.
    emit session().controlFailed(SessionControl::Seek, SessionEnd{SessionEndReason::Refused, 501});
    EXPECT_TRUE(router.isRemote());
    ASSERT_EQ(outcomes.size(), 1);
    const auto outcome = outcomes.first().first().value<RouteOutcome>();
    EXPECT_EQ(outcome.kind, RouteOutcome::Kind::ControlRefused);
    EXPECT_EQ(outcome.problem.end.status, 501);
}

TEST_F(PlayerRouterTest, AnotherReceiverStopsTheFirstAndStartsFromWhereItWas)
{
    router.routeTo(receiver);
    session().play(50, 120);
    // Taken before the second route, after which session() means the Kitchen.
    FakeSession& first = session();
    engineCalls();
    router.routeTo(receiverNamed(QStringLiteral("Kitchen")));
    EXPECT_EQ(first.calls.back(), "stop");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(session().request.receiverName, QStringLiteral("Kitchen"));
    // The new session starts at 50, where the first receiver was; the engine's own position plays
    // no part.
    EXPECT_DOUBLE_EQ(session().request.startSeconds, 50);
    EXPECT_EQ(router.remoteServiceName(), QStringLiteral("Kitchen"));
    EXPECT_TRUE(engineCalls().empty()) << "the engine is not woken between two receivers";
    // Lets the stopped first session finish before the fixture is torn down.
    retired.finishPending(1500);
}

TEST_F(PlayerRouterTest, RelativeSeeksOnAReceiverAddUpAndStayInsideTheVideo)
{
    router.routeTo(receiver);
    session().play(100, 120);
    // Each step counts from where the last one aimed: 100 + 10 = 110, then 110 + 10 = 120, exactly
    // the length. From there -200 would give -80, which is held at 0 before it is sent.
    router.seekBy(10);
    router.seekBy(10);
    EXPECT_DOUBLE_EQ(router.state().position, 120);
    router.seekBy(-200);
    EXPECT_EQ(session().calls, (std::vector<std::string>{"start", "seek 110", "seek 120", "seek 0"}));
}

}  // namespace
