/*
 * Checks, word for word, most of the English text built from route outcomes, receiver problems and
 * ended sessions. Each case passes plain values to one function and compares the text it returns,
 * so no receiver, window or event loop takes part. The sentences for refused secrets are checked
 * only for the word that tells the two kinds apart.
 */
#include "platform/desktop/strings/UserMessages.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace desktop;
using namespace desktop::airplay;

namespace {

// What the person hears when a route settles, composed from the router's values.
TEST(UserMessages, EveryRouteOutcomeIsOneSentenceNamingTheReceiver)
{
    const QString kitchen = QStringLiteral("Kitchen");
    // A CouldNotPlay sentence ends by saying that playback is on this computer, except for
    // CannotBeUsedFromHere, which stops at the reason. The reason follows a colon and so starts in
    // lower case, while the same kind of text standing alone as a note starts with a capital.
    const struct {
        RouteOutcome outcome;
        const char* sentence;
    } cases[] = {
        {{RouteOutcome::Kind::PlayingOnReceiver, kitchen, {}}, "Playing on Kitchen"},
        {{RouteOutcome::Kind::PlayingHere, {}, {}}, "Playing on this computer"},
        {{RouteOutcome::Kind::CouldNotPlay, kitchen, {RouteProblem::Kind::CannotBeUsedFromHere, {}}},
         "Could not play on Kitchen: it cannot be used from here."},
        {{RouteOutcome::Kind::CouldNotPlay, kitchen, {RouteProblem::Kind::LeftTheNetwork, {}}},
         "Could not play on Kitchen: no longer on the network. Playing on this computer."},
        {{RouteOutcome::Kind::CouldNotPlay, kitchen, {RouteProblem::Kind::CancelledBeforePlaying, {}}},
         "Could not play on Kitchen: cancelled before it played. Playing on this computer."},
        {{RouteOutcome::Kind::CouldNotPlay, kitchen,
          {RouteProblem::Kind::SessionEnded, {SessionEndReason::BackOff, 0, 30}}},
         "Could not play on Kitchen: asks to wait 30 seconds before the next attempt. Playing on this computer."},
        {{RouteOutcome::Kind::ControlRefused, kitchen,
          {RouteProblem::Kind::SessionEnded, {SessionEndReason::PinNotAccepted}}},
         "Kitchen did not do that: the PIN was not accepted."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(routeOutcomeSentence(testCase.outcome).toStdString(), testCase.sentence);
    }
}

TEST(UserMessages, AReceiverWithoutAProblemHasNoNote)
{
    // The empty initialiser gives the default problem, which must yield empty text.
    EXPECT_TRUE(routeProblemNote({}).isEmpty());
    EXPECT_EQ(routeProblemNote({RouteProblem::Kind::SessionEnded, {SessionEndReason::PasswordRequired}}),
              QStringLiteral("Asks for a password"))
        << "a session's end reads as the receiver's own sentence";
}

// A receiver's wait is said in the unit a person would use, rounded up so that
// trying again when told never comes too early.
TEST(UserMessages, AWaitIsSaidInSecondsOrWholeMinutes)
{
    // The unit changes at 120 seconds: 119 is still said in seconds, 120 is exactly 2 minutes, and
    // 121 becomes 3, since 2 minutes would end a second early.
    const struct {
        std::uint64_t seconds;
        const char* sentence;
    } cases[] = {
        {1, "Asks to wait a second before the next attempt"},
        {30, "Asks to wait 30 seconds before the next attempt"},
        {119, "Asks to wait 119 seconds before the next attempt"},
        {120, "Asks to wait 2 minutes before the next attempt"},
        {121, "Asks to wait 3 minutes before the next attempt"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(sessionEndSentence({SessionEndReason::BackOff, 0, testCase.seconds}).toStdString(),
                  testCase.sentence);
    }
    // The second value is printed in brackets for a refusal; the waits above pass 0 there and come
    // third.
    EXPECT_EQ(sessionEndSentence({SessionEndReason::Refused, 403}), QStringLiteral("Refused (403)"));
}

TEST(UserMessages, ARefusedSecretIsNamedForItsKind)
{
    EXPECT_TRUE(secretRefusedSentence(SecretKind::Pin).contains(QStringLiteral("PIN")));
    EXPECT_TRUE(secretRefusedSentence(SecretKind::Password).contains(QStringLiteral("password")));
}

}  // namespace
