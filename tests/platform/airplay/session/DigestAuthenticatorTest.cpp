// What a 401 means, in the order a receiver can send them: a first
// challenge, a refused password, a stale nonce, a nonce changed after
// success, a receiver that never stops changing it.
#include "platform/desktop/airplay/session/DigestAuthenticator.h"

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using Verdict = DigestAuthenticator::Verdict;

std::string challenge(const std::string& nonce, bool stale = false)
{
    return "Digest realm=\"AirPlay\", nonce=\"" + nonce + "\"" + (stale ? ", stale=true" : "");
}

TEST(DigestAuthenticator, AsksOnlyWhenThePasswordIsMissingOrWrong)
{
    DigestAuthenticator digest;
    EXPECT_FALSE(digest.authorize("POST", "/play"));
    EXPECT_EQ(digest.challenged(challenge("n1"), std::nullopt, 0), Verdict::AskForPassword);
    EXPECT_FALSE(digest.authorize("POST", "/play")) << "no password yet";

    digest.setPassword(DigestAuthenticator::passwordBytes("open sesame"));
    const auto first = digest.authorize("POST", "/play");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nonce, "n1");
    EXPECT_NE(first->header.indexOf("uri=\"/play\""), -1);
    // The same nonce refused: the password is wrong.
    EXPECT_EQ(digest.challenged(challenge("n1"), first->nonce, 0), Verdict::PasswordRefused);

    digest.setPassword(DigestAuthenticator::passwordBytes("right"));
    digest.accepted();
    // Right after a success, a new nonce is a fresh challenge, not a refusal.
    EXPECT_EQ(digest.challenged(challenge("n2"), std::string("n1"), 0), Verdict::Retry);
    EXPECT_EQ(digest.authorize("GET", "/playback-info")->nonce, "n2");
    EXPECT_EQ(digest.challenged(challenge("n2"), std::string("n2"), 1), Verdict::PasswordRefused);
}

TEST(DigestAuthenticator, StaleNoncesAreAnsweredAgainButNotForever)
{
    DigestAuthenticator digest;
    digest.setPassword(DigestAuthenticator::passwordBytes("secret"));
    // A password from before meets its first challenge.
    EXPECT_EQ(digest.challenged(challenge("n1"), std::nullopt, 0), Verdict::Retry);
    // Not yet accepted: a changed nonce without `stale` is a refusal...
    EXPECT_EQ(digest.challenged(challenge("n2"), std::string("n1"), 0), Verdict::PasswordRefused);
    digest.setPassword(DigestAuthenticator::passwordBytes("secret"));
    // ...with `stale`, the receiver says the password was right.
    EXPECT_EQ(digest.challenged(challenge("n3", true), std::string("n2"), 0), Verdict::Retry);
    EXPECT_EQ(digest.challenged(challenge("n4", true), std::string("n3"), 1), Verdict::Retry);
    EXPECT_EQ(digest.challenged(challenge("n5", true), std::string("n4"), DigestAuthenticator::maximumRetries),
              Verdict::PasswordRefused);
}

TEST(DigestAuthenticator, OtherChallengesAreNotAnswered)
{
    DigestAuthenticator digest;
    digest.setPassword(DigestAuthenticator::passwordBytes("secret"));
    for (const std::string other : {"Basic realm=\"AirPlay\"", "", "Digest realm=\"AirPlay\"", "Digest nonce=\"n\""}) {
        EXPECT_EQ(digest.challenged(other, std::nullopt, 0), Verdict::NotDigest) << other;
    }
    EXPECT_FALSE(digest.authorize("POST", "/play"));
    // Without its password, a challenge is the person's to answer.
    digest.dropPassword();
    EXPECT_EQ(digest.challenged(challenge("n6"), std::nullopt, 0), Verdict::AskForPassword);
    EXPECT_FALSE(digest.authorize("POST", "/play"));
}

}  // namespace
