// Pair-setup (transient and PIN) and pair-verify from start to end against
// the test's own receiver, then the encrypted channel both ways; and each
// way a receiver can refuse or cheat.
#include "tests/platform/support/HapTestReceiver.h"

#include "platform/desktop/airplay/channel/HapChannelKeys.h"
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"
#include "platform/desktop/airplay/pairing/HapPairSetup.h"
#include "platform/desktop/airplay/pairing/HapPairVerify.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::HapPairSetup;
using airplay::HapPairVerify;
using airplay::PairingError;
using airplay::PairingFailure;
using pairing_test::HapTestReceiver;
using pairing_test::ReceiverFaults;

// Runs an exchange to its end: each request goes to `answer`, each answer
// back to the state machine. Returns the final step.
template <typename Machine>
typename Machine::Step run(Machine& machine, const std::function<Bytes(airplay::ByteView)>& answer,
                           int* requests = nullptr)
{
    airplay::PairingRequest request = machine.firstRequest();
    // The longest exchange in these tests takes three requests, so a machine that is still asking
    // after eight is stuck. The bound turns an endless loop into a failed test.
    for (int count = 1; count <= 8; ++count) {
        // Written before the answer is fetched, so on return it counts every request sent,
        // including the one whose answer ended the exchange. Each run starts again from 1, and
        // callers can reuse the variable without clearing it.
        if (requests != nullptr) {
            *requests = count;
        }
        typename Machine::Step step = machine.next(answer(request.body));
        if (auto* next = std::get_if<airplay::PairingRequest>(&step)) {
            EXPECT_EQ(next->path, std::string(Machine::path));
            // A copy, because `next` points into `step`, which is destroyed at the end of this
            // round while the request is still needed in the next one.
            request = *next;
            continue;
        }
        return step;
    }
    ADD_FAILURE() << "the exchange did not end";
    // The failure is already recorded; this only gives the caller a valid Step to look at.
    return PairingFailure{PairingError::Unknown};
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Both ends of a connection keyed from the same secret: what one writes the
// other reads, in both directions.
void expectChannelWorks(airplay::ByteView senderSecret, airplay::ByteView receiverSecret)
{
    for (const bool events : {false, true}) {
        // Control and events are two channels derived from one secret, and each is checked with
        // its own pair of keys.
        auto ours = events ? airplay::HapChannelKeys::events(senderSecret) : airplay::HapChannelKeys::control(senderSecret);
        // The receiver's view: its write key is our read key and the other way round.
        auto theirs = events ? airplay::HapChannelKeys::events(receiverSecret)
                             : airplay::HapChannelKeys::control(receiverSecret);
        ASSERT_TRUE(ours && theirs);
        auto ourWriter = airplay::HapFrameWriter::create(ours->writeKey().view());
        // Key names follow our side, and both ends call the same derivation. The receiver
        // therefore reads with the key called writeKey and writes with the one called readKey;
        // taking the names literally at its end would make every frame fail to open.
        auto theirReader = airplay::HapFrameReader::create(theirs->writeKey().view());
        auto theirWriter = airplay::HapFrameWriter::create(theirs->readKey().view());
        auto ourReader = airplay::HapFrameReader::create(ours->readKey().view());
        ASSERT_TRUE(ourWriter && theirReader && theirWriter && ourReader);
        const std::string request = "SETUP rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 1\r\n\r\n";
        // The reader answers with either the opened bytes or something else for a failure, so the
        // variant is checked before the text is taken out of it.
        auto received = theirReader->feed(ourWriter->seal(airplay::asBytes(request)).value());
        ASSERT_TRUE(std::holds_alternative<Bytes>(received));
        EXPECT_EQ(text(std::get<Bytes>(received)), request);
        const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
        auto back = ourReader->feed(theirWriter->seal(airplay::asBytes(answer)).value());
        ASSERT_TRUE(std::holds_alternative<Bytes>(back));
        EXPECT_EQ(text(std::get<Bytes>(back)), answer);
        // The round trips above would also pass if both directions shared one key. Only this check
        // shows that they do not.
        EXPECT_NE(airplay::toHex(ours->writeKey().view()), airplay::toHex(ours->readKey().view()));
    }
}

TEST(HapPairing, TransientSetupGivesTheReceiversSessionKey)
{
    HapTestReceiver receiver("0000");
    auto setup = HapPairSetup::createTransient();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->hkpHeader(), "4");
    int requests = 0;
    auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); }, &requests);
    auto* done = std::get_if<HapPairSetup::Done>(&step);
    ASSERT_TRUE(done);
    EXPECT_EQ(requests, 2);  // M1 and M3
    // Transient pairing stops after the second answer, before long-term keys are exchanged, so
    // there is nothing to store. The session secret is its whole result.
    EXPECT_FALSE(done->credentials);
    EXPECT_EQ(airplay::toHex(done->transientSecret.view()), airplay::toHex(receiver.sessionKey()));
    // Each end is keyed from its own copy of the secret, so the channel works only if the two were
    // really derived alike.
    expectChannelWorks(done->transientSecret.view(), receiver.sessionKey());
    // Done is final.
    auto after = setup->next(Bytes{6, 1, 2});
    // The extra answer is a single well-formed item, type 6, length 1, value 2. It is refused
    // because the exchange is over, not because it cannot be decoded.
    ASSERT_TRUE(std::holds_alternative<PairingFailure>(after));
    EXPECT_EQ(std::get<PairingFailure>(after).error, PairingError::Malformed);
}

TEST(HapPairing, PinSetupThenVerifyThenChannel)
{
    HapTestReceiver receiver("3141");
    auto setup = HapPairSetup::createWithPin("3141");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->hkpHeader(), "3");
    int requests = 0;
    auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); }, &requests);
    auto* done = std::get_if<HapPairSetup::Done>(&step);
    ASSERT_TRUE(done && done->credentials);
    // One request more than the transient kind: the third round trip is where both sides hand over
    // their identifiers and long-term public keys.
    EXPECT_EQ(requests, 3);  // M1, M3, M5
    const airplay::HapCredentials& credentials = *done->credentials;
    // Checked crosswise: what we stored about the receiver against its own values, then what it
    // stored about us against ours. A later verify needs both halves to match.
    EXPECT_EQ(text(credentials.receiverId()), receiver.identifier());
    EXPECT_EQ(credentials.receiverKey().publicKey(), receiver.longTermKey().publicKey());
    EXPECT_EQ(credentials.ourId(), receiver.controllerId());
    EXPECT_EQ(airplay::toHex(credentials.ourKey().publicKey()), airplay::toHex(receiver.controllerPublicKey()));

    // Through the secret store and back.
    const airplay::SecretBytes stored = credentials.serialize();
    // Only a view into `stored`, which must stay alive until parse() below has read it.
    const std::string_view storedText(reinterpret_cast<const char*>(stored.data()), stored.size());
    EXPECT_EQ(storedText.substr(0, 5), "hap1:");
    auto restored = airplay::HapCredentials::parse(storedText);
    ASSERT_TRUE(restored);
    // Serialising again and comparing the texts covers all the stored fields in one go, including
    // the private key.
    EXPECT_EQ(airplay::toHex(restored->serialize().view()), airplay::toHex(stored.view()));

    // Built from the restored credentials, not the original ones, so this also proves that the
    // stored text is enough to reconnect to the receiver.
    auto verify = HapPairVerify::create(*restored);
    ASSERT_TRUE(verify);
    auto verified = run(*verify, [&](airplay::ByteView body) { return receiver.pairVerify(body); }, &requests);
    auto* verifyDone = std::get_if<HapPairVerify::Done>(&verified);
    ASSERT_TRUE(verifyDone);
    EXPECT_EQ(requests, 2);  // M1, M3
    // Our machine reaching Done shows only one side. The receiver must have accepted our proof as
    // well.
    EXPECT_TRUE(receiver.controllerVerified());
    EXPECT_EQ(airplay::toHex(verifyDone->sharedSecret.view()), airplay::toHex(receiver.verifySecret()));
    expectChannelWorks(verifyDone->sharedSecret.view(), receiver.verifySecret());
}

TEST(HapPairing, AReceiversPasswordServesAsThePin)
{
    // Any text, as typed: spaces, letters, UTF-8.
    const std::string password = "open sesame \xC3\xA9";
    HapTestReceiver receiver(password);
    auto setup = HapPairSetup::createWithPassword(password);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->hkpHeader(), "3");
    auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); });
    auto* done = std::get_if<HapPairSetup::Done>(&step);
    ASSERT_TRUE(done && done->credentials);

    HapTestReceiver other("open sesame");
    // Differs from the receiver's password only in the case of its last letter. Passwords count
    // exactly as typed, and a near miss ends like a wrong PIN, with Authentication.
    auto wrong = HapPairSetup::createWithPassword("open sesamE");
    auto refused = run(*wrong, [&](airplay::ByteView body) { return other.pairSetup(body); });
    ASSERT_TRUE(std::holds_alternative<PairingFailure>(refused));
    EXPECT_EQ(std::get<PairingFailure>(refused).error, PairingError::Authentication);

    // An empty password and one of 65 bytes are refused at creation, before any request could go
    // out.
    EXPECT_FALSE(HapPairSetup::createWithPassword(""));
    EXPECT_FALSE(HapPairSetup::createWithPassword(std::string(65, 'x')));
}

TEST(HapPairing, CredentialsParserRefusesDamage)
{
    HapTestReceiver receiver("1111");
    auto setup = HapPairSetup::createWithPin("1111");
    auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); });
    // Has to stop the test here: std::get on the wrong alternative below would throw.
    ASSERT_TRUE(std::holds_alternative<HapPairSetup::Done>(step));
    const airplay::SecretBytes stored = std::get<HapPairSetup::Done>(step).credentials->serialize();
    const std::string good(reinterpret_cast<const char*>(stored.data()), stored.size());
    // Apart from the first two, each entry damages one part of a string that came straight from
    // serialize(). Offset 5 is the first character after "hap1:", so find(':', 5) gives the end of
    // the first field, and the "zz" at offsets 10 and 11 falls inside that field without changing
    // its length.
    const std::string broken[] = {
        "",
        "hap1:",
        "hap2" + good.substr(4),
        good.substr(0, good.size() - 1),        // odd hex
        good + ":00",                          // a fifth field
        good.substr(0, good.rfind(':')),       // three fields
        "hap1:00:" + good.substr(good.find(':', 5) + 1),  // public key too short
        good.substr(0, 10) + "zz" + good.substr(12),       // not hex
    };
    for (const std::string& text : broken) {
        EXPECT_FALSE(airplay::HapCredentials::parse(text)) << text;
    }
}

// One way for setup to fail: what the receiver does wrong, the PIN it expects, and the failure our
// side must report.
struct FailureCase {
    const char* name;
    ReceiverFaults faults;
    std::string receiverPin;
    PairingFailure expected;
};

// Empty on purpose: it only ties the parameter type to the TEST_P below.
class HapPairSetupFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(HapPairSetupFailure, EndsWithTheRightError)
{
    HapTestReceiver receiver(GetParam().receiverPin, GetParam().faults);
    // Our PIN is the same in every case. A case with receiverPin "2718" therefore fails only
    // through its fault, while "2719" makes the PIN itself the fault.
    auto setup = HapPairSetup::createWithPin("2718");
    ASSERT_TRUE(setup);
    auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); });
    ASSERT_TRUE(std::holds_alternative<PairingFailure>(step));
    EXPECT_EQ(std::get<PairingFailure>(step).error, GetParam().expected.error);
    // Compared in every case, so an error that carries no waiting time must not report one by
    // accident; only the back_off case expects 300.
    EXPECT_EQ(std::get<PairingFailure>(step).backOffSeconds, GetParam().expected.backOffSeconds);
}

// Takes a pointer to the member, so a single helper can switch on any one of the boolean faults
// and leave the others at their defaults.
ReceiverFaults withFault(bool ReceiverFaults::*fault)
{
    ReceiverFaults faults;
    faults.*fault = true;
    return faults;
}

// Makes the receiver answer M1 with an error code in place of its salt and key. The waiting time
// matters for code 3, where errorAtM2(3, 300) must come out as BackOff with 300 seconds.
ReceiverFaults errorAtM2(int code, std::uint64_t backOff = 0)
{
    ReceiverFaults faults;
    faults.setupErrorAtM2 = code;
    faults.backOffSeconds = backOff;
    return faults;
}

// Codes 3 to 7 each map to an error of their own, and a code outside the known ones, 42 here,
// becomes Unknown. A wrong receiver proof counts as Authentication, just like a wrong PIN, while a
// bad signature in M6 is BadSignature. The names end up in the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HapPairSetupFailure,
    testing::Values(
        FailureCase{"wrong_pin", {}, "2719", {PairingError::Authentication}},
        FailureCase{"back_off", errorAtM2(3, 300), "2718", {PairingError::BackOff, 300}},
        FailureCase{"max_peers", errorAtM2(4), "2718", {PairingError::MaxPeers}},
        FailureCase{"max_tries", errorAtM2(5), "2718", {PairingError::MaxTries}},
        FailureCase{"unavailable", errorAtM2(6), "2718", {PairingError::Unavailable}},
        FailureCase{"busy", errorAtM2(7), "2718", {PairingError::Busy}},
        FailureCase{"unknown_code", errorAtM2(42), "2718", {PairingError::Unknown}},
        FailureCase{"receiver_proof_wrong", withFault(&ReceiverFaults::badServerProof), "2718",
                    {PairingError::Authentication}},
        FailureCase{"m6_signed_by_another_key", withFault(&ReceiverFaults::badSetupSignature), "2718",
                    {PairingError::BadSignature}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(HapPairing, StrippedServerKeyStillPairs)
{
    ReceiverFaults faults;
    faults.stripPublicKey = true;
    // Look for a receiver whose B begins with a zero byte, so that stripping
    // changes what goes on the wire.
    for (int attempt = 0; attempt < 4000; ++attempt) {
        // The receiver's private value, with the attempt number in its last two bytes: attempt 300
        // gives 0x01, 0x2c. Every attempt so has another private value and another B.
        Bytes b(32, 0x11);
        b[30] = static_cast<std::uint8_t>(attempt >> 8);
        b[31] = static_cast<std::uint8_t>(attempt);
        HapTestReceiver receiver("0000", faults, b);
        auto setup = HapPairSetup::createTransient();
        // Driven by hand and not through run(), because M2 has to be inspected before the exchange
        // may go on.
        const Bytes m2 = receiver.pairSetup(setup->firstRequest().body);
        const auto decoded = airplay::Tlv8::decode(m2);
        // 384 bytes is the full width of the 3072-bit group: nothing was stripped, so this attempt
        // proves nothing. About one B in 256 is shorter, which makes 4000 tries without a hit very
        // unlikely.
        if (decoded->find(airplay::Tlv8::PublicKey)->size() == 384) {
            continue;
        }
        auto step = setup->next(m2);
        ASSERT_TRUE(std::holds_alternative<airplay::PairingRequest>(step));
        auto done = setup->next(receiver.pairSetup(std::get<airplay::PairingRequest>(step).body));
        // Done needs matching proofs from both ends, so reaching it shows that the shortened B was
        // read as the same number the receiver used.
        ASSERT_TRUE(std::holds_alternative<HapPairSetup::Done>(done));
        return;
    }
    FAIL() << "no B with a leading zero byte in 4000 tries";
}

TEST(HapPairing, VerifyRefusesAReceiverThatIsNotTheOnePaired)
{
    struct {
        const char* name;
        ReceiverFaults faults;
    } const cases[] = {
        {"signed by another key", withFault(&ReceiverFaults::badVerifySignature)},
        {"names another receiver", withFault(&ReceiverFaults::otherIdentifierInVerify)},
    };
    for (const auto& testCase : cases) {
        // These faults touch only pair-verify. Setup has to succeed first, or there would be no
        // credentials to verify against.
        HapTestReceiver receiver("5555", testCase.faults);
        auto setup = HapPairSetup::createWithPin("5555");
        auto step = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); });
        ASSERT_TRUE(std::holds_alternative<HapPairSetup::Done>(step)) << testCase.name;
        auto verify = HapPairVerify::create(*std::get<HapPairSetup::Done>(step).credentials);
        int requests = 0;
        auto verified = run(*verify, [&](airplay::ByteView body) { return receiver.pairVerify(body); }, &requests);
        ASSERT_TRUE(std::holds_alternative<PairingFailure>(verified)) << testCase.name;
        // A valid signature under another identifier is refused with the same error as a signature
        // by the wrong key: both mean that this is not the receiver we paired with.
        EXPECT_EQ(std::get<PairingFailure>(verified).error, PairingError::BadSignature) << testCase.name;
        EXPECT_EQ(requests, 1) << testCase.name;  // M3 never sent
    }
}

// Whether a verify that ended in a refusal had the receiver's proof first:
// only then is the refusal the paired receiver's own word.
TEST(HapPairing, VerifyTellsWhetherTheReceiverProvedItselfBeforeItsAnswer)
{
    HapTestReceiver receiver("5555");
    auto setup = HapPairSetup::createWithPin("5555");
    auto paired = run(*setup, [&](airplay::ByteView body) { return receiver.pairSetup(body); });
    ASSERT_TRUE(std::holds_alternative<HapPairSetup::Done>(paired));
    // A reference into `paired`, which must outlive all the cases below.
    const airplay::HapCredentials& credentials = *std::get<HapPairSetup::Done>(paired).credentials;
    // An answer that holds only a state and an error code: refusal(4, 2) is an M4 that says
    // authentication failed.
    const auto refusal = [](std::uint8_t state, std::uint8_t error) {
        airplay::Tlv8 answer;
        answer.add(airplay::Tlv8::State, state).add(airplay::Tlv8::Error, error);
        return answer.encode();
    };
    // A well-formed M2 from someone who holds no key of the receiver's.
    const auto unopenable = [] {
        // A real X25519 key, so the key agreement itself succeeds and the answer fails only when
        // the sealed part is opened: 48 bytes of filler cannot carry a tag that matches.
        std::optional<airplay::X25519Key> ephemeral = airplay::X25519Key::generate();
        const Bytes sealed(48, 0x5A);
        airplay::Tlv8 answer;
        answer.add(airplay::Tlv8::State, std::uint8_t{2})
            .add(airplay::Tlv8::PublicKey, ephemeral->publicKey())
            .add(airplay::Tlv8::EncryptedData, sealed);
        return answer.encode();
    };

    const struct {
        const char* name;
        // The answer to M3 (nothing: the receiver's own); M2 is the
        // receiver's own unless `m2` is given.
        std::optional<Bytes> m2;
        std::optional<Bytes> m4;
        std::optional<PairingError> error;  // nothing: verified
        // What receiverProven() must say at the end. Error 2 appears both with and without proof,
        // so the error alone does not tell a caller who sent the refusal.
        bool proven;
    } cases[] = {
        {"verified", std::nullopt, std::nullopt, std::nullopt, true},
        {"refused after the proof", std::nullopt, refusal(4, 2), PairingError::Authentication, true},
        {"busy after the proof", std::nullopt, refusal(4, 7), PairingError::Busy, true},
        {"refused instead of M2", refusal(2, 2), std::nullopt, PairingError::Authentication, false},
        {"M2 sealed with another key", unopenable(), std::nullopt, PairingError::BadSignature, false},
    };
    for (const auto& example : cases) {
        // Each case gets a new machine, but all share one receiver. Some cases never pass M3 on to
        // it, so it must accept a fresh M1 after an exchange left unfinished.
        auto verify = HapPairVerify::create(credentials);
        ASSERT_TRUE(verify) << example.name;
        EXPECT_FALSE(verify->receiverProven()) << example.name;
        // When the case brings its own M2, firstRequest() is not called at all, and next() must
        // cope with being the first call.
        const Bytes m2 = example.m2 ? *example.m2 : receiver.pairVerify(verify->firstRequest().body);
        auto step = verify->next(m2);
        // If M2 was refused, `step` already holds the failure and the case's M4 plays no part.
        if (auto* m3 = std::get_if<airplay::PairingRequest>(&step)) {
            const Bytes m4 = example.m4 ? *example.m4 : receiver.pairVerify(m3->body);
            // `m3` points into `step`, so M4 has to be complete before this assignment replaces
            // what it points at.
            step = verify->next(m4);
        }
        if (example.error) {
            ASSERT_TRUE(std::holds_alternative<PairingFailure>(step)) << example.name;
            EXPECT_EQ(std::get<PairingFailure>(step).error, *example.error) << example.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<HapPairVerify::Done>(step)) << example.name;
        }
        // Checked after success and failure alike: proof given in M2 must still count when M4 then
        // brings a refusal.
        EXPECT_EQ(verify->receiverProven(), example.proven) << example.name;
    }
}

TEST(HapPairing, MalformedAnswersEndTheExchange)
{
    HapTestReceiver receiver("0000");
    // A genuine M2 to cut and alter, so that the damaged copies differ from a good answer only in
    // the intended place.
    const Bytes m2 = [&] {
        auto setup = HapPairSetup::createTransient();
        return receiver.pairSetup(setup->firstRequest().body);
    }();
    Bytes wrongState = m2;
    // Items are laid out as type, length, value, which puts the value of the first item at index
    // 2.
    wrongState[2] = 4;  // State 4 where 2 belongs (the first item is State)
    const Bytes cases[] = {
        Bytes{6},                  // cut inside an item
        Bytes{6, 5, 2},            // length past the end
        Bytes{6, 1, 2},            // M2 without salt or key
        wrongState,
        Bytes(m2.begin(), m2.begin() + 100),
    };
    // Guards the edit above: if State were no longer the first item, index 2 would belong to
    // something else and the wrongState case would test the wrong thing.
    ASSERT_EQ(m2[0], airplay::Tlv8::State);
    for (const Bytes& answer : cases) {
        // A new machine for each answer, so that no case starts from the state the last one left
        // behind. The last answer, 100 bytes long, is too short to hold even the public key.
        auto setup = HapPairSetup::createTransient();
        auto step = setup->next(answer);
        ASSERT_TRUE(std::holds_alternative<PairingFailure>(step));
        EXPECT_EQ(std::get<PairingFailure>(step).error, PairingError::Malformed);
    }
    // A PIN must be digits and must not be empty. Both are refused at creation, whereas
    // createWithPassword takes letters too.
    EXPECT_FALSE(HapPairSetup::createWithPin("12a4"));
    EXPECT_FALSE(HapPairSetup::createWithPin(""));
}

}  // namespace
