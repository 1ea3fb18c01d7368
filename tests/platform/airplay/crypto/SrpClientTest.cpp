// The SRP client against HomeKit's published answers, and against the
// accessory-side arithmetic when numbers begin with zero bytes: the case that
// decides whether one exchange in 256 fails with a real receiver.
#include "tests/platform/support/HapTestReceiver.h"
#include "tests/platform/support/SrpVectors.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/SrpClient.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::SrpClient;
using pairing_test::SrpTestServer;

Bytes bytes(const std::uint8_t* data, std::size_t size)
{
    return Bytes(data, data + size);
}
#define BYTES(array) bytes(array, sizeof array)

std::string hex(airplay::ByteView view)
{
    return airplay::toHex(view);
}

TEST(SrpClient, MatchesHomeKitKnownAnswers)
{
    auto client = SrpClient::create(SrpClient::Variant::Hap, "alice", airplay::asBytes("password123"),
                                    BYTES(pairing_test::srpClientPrivate));
    ASSERT_TRUE(client);
    EXPECT_EQ(hex(client->publicKey()), hex(BYTES(pairing_test::srpClientPublic)));
    ASSERT_TRUE(client->processChallenge(BYTES(pairing_test::srpSalt), BYTES(pairing_test::srpServerPublic)));
    EXPECT_EQ(hex(client->scramblingParameter()), hex(BYTES(pairing_test::srpScrambling)));
    EXPECT_EQ(hex(client->premasterSecret().view()), hex(BYTES(pairing_test::srpPremaster)));
    EXPECT_EQ(hex(client->sessionKey().view()), hex(BYTES(pairing_test::srpSessionKey)));
    EXPECT_EQ(hex(client->clientProof()), hex(BYTES(pairing_test::srpClientProof)));
    EXPECT_TRUE(client->verifyServerProof(BYTES(pairing_test::srpServerProof)));
    Bytes forged = BYTES(pairing_test::srpServerProof);
    forged[63] ^= 1;
    EXPECT_FALSE(client->verifyServerProof(forged));
    EXPECT_FALSE(client->verifyServerProof(Bytes(forged.begin(), forged.end() - 1)));
}

// The test's receiver side reproduces the same published values, so the
// round trips below test against HomeKit's arithmetic, not against our own.
TEST(SrpClient, TestReceiverMatchesHomeKitKnownAnswers)
{
    SrpTestServer server("alice", "password123", BYTES(pairing_test::srpSalt), BYTES(pairing_test::srpServerPrivate));
    EXPECT_EQ(hex(server.verifier()), hex(BYTES(pairing_test::srpVerifier)));
    EXPECT_EQ(hex(server.publicKey()), hex(BYTES(pairing_test::srpServerPublic)));
    ASSERT_TRUE(server.accept(BYTES(pairing_test::srpClientPublic)));
    EXPECT_EQ(hex(server.premaster()), hex(BYTES(pairing_test::srpPremaster)));
    EXPECT_EQ(hex(server.clientProof()), hex(BYTES(pairing_test::srpClientProof)));
    EXPECT_EQ(hex(server.serverProof()), hex(BYTES(pairing_test::srpServerProof)));
}

// A deterministic private value: SHA-512 of a counter, cut to 32 bytes.
Bytes privateValue(std::uint32_t counter)
{
    const std::uint8_t seed[] = {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
                                 static_cast<std::uint8_t>(counter >> 16), 0x5a};
    Bytes value = sha512({seed}).value();
    value.resize(32);
    return value;
}

enum class LeadingZero { ClientPublic, ServerPublic, Premaster };

struct ZeroCase {
    const char* name;
    LeadingZero where;
};

class SrpLeadingZeros : public testing::TestWithParam<ZeroCase> {};

// Searches private values until the chosen number begins with a zero byte
// (about one try in 256), then checks that client and receiver still agree
// on M1, K and M2, and that hashing the number at full width would not have.
TEST_P(SrpLeadingZeros, ClientAndReceiverAgree)
{
    const Bytes salt = privateValue(999999);
    const Bytes clientPrivateDefault = privateValue(1);
    for (std::uint32_t counter = 2; counter < 20000; ++counter) {
        const Bytes clientPrivate = GetParam().where == LeadingZero::ClientPublic ? privateValue(counter)
                                                                                 : clientPrivateDefault;
        const Bytes serverPrivate = GetParam().where == LeadingZero::ClientPublic ? privateValue(7) : privateValue(counter);
        auto client = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", airplay::asBytes("4821"), clientPrivate);
        ASSERT_TRUE(client);
        if (GetParam().where == LeadingZero::ClientPublic && client->publicKey().size() == SrpTestServer::width) {
            continue;
        }
        SrpTestServer server("Pair-Setup", "4821", salt, serverPrivate);
        if (GetParam().where == LeadingZero::ServerPublic && server.publicKey()[0] != 0) {
            continue;
        }
        ASSERT_TRUE(server.accept(client->publicKey()));
        if (GetParam().where == LeadingZero::Premaster && server.premaster()[0] != 0) {
            continue;
        }

        ASSERT_TRUE(client->processChallenge(salt, server.publicKey())) << counter;
        EXPECT_EQ(hex(client->sessionKey().view()), hex(server.sessionKey()));
        EXPECT_EQ(hex(client->clientProof()), hex(server.clientProof()));
        EXPECT_TRUE(client->verifyServerProof(server.serverProof()));

        // The same exchange hashed at full width gives other values: the case
        // really is the one where the two readings part.
        switch (GetParam().where) {
        case LeadingZero::Premaster:
            EXPECT_NE(hex(sha512({server.premaster()}).value()), hex(server.sessionKey()));
            break;
        case LeadingZero::ClientPublic:
            EXPECT_LT(client->publicKey().size(), SrpTestServer::width);
            break;
        case LeadingZero::ServerPublic: {
            // B sent stripped (as some receivers do) must give the same result.
            auto again = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", airplay::asBytes("4821"),
                                           clientPrivate);
            const Bytes strippedB(server.publicKey().begin() + 1, server.publicKey().end());
            ASSERT_TRUE(again->processChallenge(salt, strippedB));
            EXPECT_EQ(hex(again->clientProof()), hex(server.clientProof()));
            break;
        }
        }
        return;
    }
    FAIL() << "no value with a leading zero byte found";
}

INSTANTIATE_TEST_SUITE_P(Cases, SrpLeadingZeros,
                         testing::Values(ZeroCase{"client_public", LeadingZero::ClientPublic},
                                         ZeroCase{"server_public", LeadingZero::ServerPublic},
                                         ZeroCase{"premaster", LeadingZero::Premaster}),
                         [](const testing::TestParamInfo<ZeroCase>& info) { return info.param.name; });

TEST(SrpClient, RefusesServerPublicKeysThatBreakTheProtocol)
{
    const Bytes n = SrpTestServer::modulus();
    Bytes twoN(n.size() + 1);
    {
        // 2N does not fit the group's width.
        unsigned carry = 0;
        for (std::size_t at = n.size(); at-- > 0;) {
            const unsigned doubled = n[at] * 2u + carry;
            twoN[at + 1] = static_cast<std::uint8_t>(doubled);
            carry = doubled >> 8;
        }
        twoN[0] = static_cast<std::uint8_t>(carry);
    }
    const Bytes salt(16, 7);
    struct {
        const char* name;
        Bytes serverPublic;
    } const cases[] = {
        {"zero", Bytes(384, 0)},
        {"one zero byte", Bytes(1, 0)},
        {"N", n},
        {"2N, too long", twoN},
        {"empty", {}},
    };
    for (const auto& testCase : cases) {
        auto client = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", airplay::asBytes("1234"));
        ASSERT_TRUE(client);
        EXPECT_FALSE(client->processChallenge(salt, testCase.serverPublic)) << testCase.name;
        EXPECT_FALSE(client->verifyServerProof(Bytes(64))) << testCase.name;
    }
    auto client = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", airplay::asBytes("1234"));
    EXPECT_FALSE(client->processChallenge({}, Bytes(384, 1)));  // no salt
}

}  // namespace
