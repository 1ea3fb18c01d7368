/*
 * Takes PIN pairing with an older receiver from the first request to finished credentials, one
 * answer at a time. create() refuses a bad PIN before any request exists and starts SRP under the
 * identity's user name. next() then answers the challenge, sends our public key encrypted under
 * keys made from the SRP session key, and hands out the credentials. srp_ carries state between
 * the steps: processChallenge() must succeed before its public key, proofs or session key are
 * used.
 */
#include "platform/desktop/airplay/pairing/LegacyPairSetup.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/pairing/PinFormat.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

namespace desktop::airplay {

namespace {

constexpr std::size_t largestAnswer = 1 << 16;

PairingRequest request(plist_t dictionary)
{
    return PairingRequest{std::string(LegacyPairSetup::path), binaryPropertyListType, toBinary(dictionary)};
}

}  // namespace

LegacyPairSetup::LegacyPairSetup(LegacyCredentials credentials, SrpClient srp)
    : credentials_(std::move(credentials)), srp_(std::move(srp))
{
    const Plist body = newDictionary();
    setString(body.get(), "method", "pin");
    // create() gave srp_ this same name. SRP mixes the user name into the proofs, so a different
    // one here would make the two sides disagree even with the right PIN.
    setString(body.get(), "user", credentials_.userName());
    firstRequest_ = request(body.get());
}

std::optional<LegacyPairSetup> LegacyPairSetup::create(std::string_view pin)
{
    std::optional<LegacyCredentials> identity = LegacyCredentials::generate();
    if (!identity) {
        return std::nullopt;
    }
    return create(pin, std::move(*identity));
}

std::optional<LegacyPairSetup> LegacyPairSetup::create(std::string_view pin, LegacyCredentials identity)
{
    if (!isPin(pin)) {
        return std::nullopt;
    }
    // Must come before identity is moved into the exchange below, since it reads the user name
    // from it.
    std::optional<SrpClient> srp = SrpClient::create(SrpClient::Variant::Legacy, identity.userName(), asBytes(pin));
    if (!srp) {
        return std::nullopt;
    }
    return LegacyPairSetup(std::move(identity), std::move(*srp));
}

LegacyPairSetup::Step LegacyPairSetup::fail(PairingError error)
{
    stage_ = Stage::Finished;
    return PairingFailure{error};
}

LegacyPairSetup::Step LegacyPairSetup::next(ByteView answerBody)
{
    switch (stage_) {
    case Stage::AwaitingChallenge: {
        const Plist answer = parseDictionary(answerBody, largestAnswer);
        const std::optional<Bytes> serverPublic = answer ? dataMember(answer.get(), "pk") : std::nullopt;
        const std::optional<Bytes> salt = answer ? dataMember(answer.get(), "salt") : std::nullopt;
        // An unreadable answer leaves both members empty, so this one check covers it, a missing
        // member and a challenge that srp_ rejects. The order matters: the values are dereferenced
        // only once both are known to exist.
        if (!serverPublic || !salt || !srp_.processChallenge(*salt, *serverPublic)) {
            return fail(PairingError::Malformed);
        }
        const Plist body = newDictionary();
        setData(body.get(), "pk", srp_.publicKey());
        setData(body.get(), "proof", srp_.clientProof());
        stage_ = Stage::AwaitingProof;
        return request(body.get());
    }
    case Stage::AwaitingProof: {
        const Plist answer = parseDictionary(answerBody, largestAnswer);
        if (!answer) {
            return fail(PairingError::Malformed);
        }
        if (const std::optional<Bytes> serverProof = dataMember(answer.get(), "proof")) {
            if (!srp_.verifyServerProof(*serverProof)) {
                return fail(PairingError::Authentication);
            }
        }
        const std::optional<Ed25519Key> identity = Ed25519Key::fromPrivateKey(credentials_.seed().view());
        // Two labels over one session key give a key and an IV that differ. Each hash is 64 bytes
        // long, of which the first 16 are kept below.
        std::optional<Bytes> keyHash = sha512({asBytes("Pair-Setup-AES-Key"), srp_.sessionKey().view()});
        std::optional<Bytes> ivHash = sha512({asBytes("Pair-Setup-AES-IV"), srp_.sessionKey().view()});
        if (!identity || !keyHash || !ivHash) {
            return fail(PairingError::Internal);
        }
        SecretBytes key(std::move(*keyHash));
        SecretBytes iv(std::move(*ivHash));
        key.truncate(16);
        iv.truncate(16);
        // Only the last byte changes, without a carry: 0x1f becomes 0x20, while 0xff wraps to 0x00
        // and leaves byte 14 alone. The receiver must arrive at the same IV, so this is not a full
        // 128-bit increment.
        iv.data()[15] = static_cast<std::uint8_t>(iv.data()[15] + 1);
        const std::optional<Bytes> sealed = aes128GcmSeal(key.view(), iv.view(), identity->publicKey());
        if (!sealed) {
            return fail(PairingError::Internal);
        }
        // The sealed buffer holds the ciphertext with the tag at its end, but the receiver takes
        // them as separate members. GCM keeps the length, so a 32-byte public key gives a 32-byte
        // "epk".
        const ByteView sealedView(*sealed);
        const Plist body = newDictionary();
        setData(body.get(), "epk", sealedView.first(sealedView.size() - aeadTagLength));
        setData(body.get(), "authTag", sealedView.last(aeadTagLength));
        stage_ = Stage::AwaitingConfirmation;
        return request(body.get());
    }
    case Stage::AwaitingConfirmation:
        // The body is not read: that an answer came at all is the confirmation, as the caller ends
        // the exchange itself on a status other than 2xx.
        stage_ = Stage::Finished;
        return Done{credentials_.copy()};
    case Stage::Finished:
        break;
    }
    // Reached only from Finished, since the other cases return.
    return PairingFailure{PairingError::Malformed};
}

}  // namespace desktop::airplay
