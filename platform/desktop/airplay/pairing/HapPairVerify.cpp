/*
 * Drives our side of the pair-verify exchange. The first request is built at construction; after
 * that the caller feeds each answer to next(), which decodes it, turns an error item into a
 * failure and otherwise acts by stage_. answerM2() does the cryptographic work and leaves the
 * shared secret in sharedSecret_, where it waits until a valid M4 lets next() move it out to the
 * caller. A failure on the way ends in Stage::Finished with that secret wiped, so one object
 * serves one exchange.
 */
#include "platform/desktop/airplay/pairing/HapPairVerify.h"

#include "platform/desktop/airplay/crypto/Crypto.h"

namespace desktop::airplay {

namespace {

PairingRequest request(const Tlv8& body)
{
    return PairingRequest{std::string(HapPairVerify::path), "application/octet-stream", body.encode()};
}

}  // namespace

HapPairVerify::HapPairVerify(HapCredentials credentials, X25519Key ephemeral)
    : credentials_(std::move(credentials)), ephemeral_(std::move(ephemeral))
{
    Tlv8 m1;
    // The same public key goes into both signatures later, so ephemeral_ must not change once this
    // request is built.
    m1.add(Tlv8::State, std::uint8_t{1}).add(Tlv8::PublicKey, ephemeral_.publicKey());
    firstRequest_ = request(m1);
}

std::optional<HapPairVerify> HapPairVerify::create(const HapCredentials& credentials)
{
    std::optional<X25519Key> ephemeral = X25519Key::generate();
    if (!ephemeral) {
        return std::nullopt;
    }
    return create(credentials, std::move(*ephemeral));
}

std::optional<HapPairVerify> HapPairVerify::create(const HapCredentials& credentials, X25519Key ephemeral)
{
    // The exchange owns its copy, so the caller's credentials need not outlive it. Copying can
    // fail, and then there is no exchange.
    std::optional<HapCredentials> copy = credentials.copy();
    if (!copy) {
        return std::nullopt;
    }
    return HapPairVerify(std::move(*copy), std::move(ephemeral));
}

HapPairVerify::Step HapPairVerify::fail(PairingError error)
{
    stage_ = Stage::Finished;
    // Wiped here rather than left to the destructor, because the object may live on long after the
    // failure.
    sharedSecret_.wipe();
    return PairingFailure{error};
}

HapPairVerify::Step HapPairVerify::next(ByteView answerBody)
{
    if (stage_ == Stage::Finished) {
        return PairingFailure{PairingError::Malformed};
    }
    const std::optional<Tlv8> answer = Tlv8::decode(answerBody);
    if (!answer) {
        return fail(PairingError::Malformed);
    }
    if (const std::optional<PairingFailure> failure = pairingFailureFrom(*answer)) {
        // Does not go through fail(), which takes only the error and would lose backOffSeconds.
        stage_ = Stage::Finished;
        sharedSecret_.wipe();
        return *failure;
    }
    if (stage_ == Stage::AwaitingM2) {
        return answerM2(*answer);
    }
    // byte() gives an optional, so an answer without a State item differs from 4 as well and is
    // refused.
    if (answer->byte(Tlv8::State) != 4) {
        return fail(PairingError::Malformed);
    }
    stage_ = Stage::Finished;
    return Done{std::move(sharedSecret_)};
}

HapPairVerify::Step HapPairVerify::answerM2(const Tlv8& answer)
{
    const Bytes* receiverEphemeral = answer.find(Tlv8::PublicKey);
    const Bytes* encrypted = answer.find(Tlv8::EncryptedData);
    if (answer.byte(Tlv8::State) != 2 || receiverEphemeral == nullptr || encrypted == nullptr ||
        receiverEphemeral->size() != X25519Key::keyLength) {
        return fail(PairingError::Malformed);
    }
    std::optional<SecretBytes> shared = ephemeral_.derive(*receiverEphemeral);
    if (!shared) {
        return fail(PairingError::Malformed);
    }
    // Stored before the receiver has proven anything; the later checks must therefore leave
    // through fail(), which wipes it.
    sharedSecret_ = std::move(*shared);
    const std::optional<SecretBytes> key = hkdfSha512(
        sharedSecret_.view(), asBytes("Pair-Verify-Encrypt-Salt"), asBytes("Pair-Verify-Encrypt-Info"), 32);
    if (!key) {
        return fail(PairingError::Internal);
    }
    // M2 and M3 are encrypted under the same key, so each has its own nonce label. Using one nonce
    // twice with ChaCha20-Poly1305 would break its protection.
    const std::optional<SecretBytes> opened =
        chacha20Poly1305Open(key->view(), labelNonce("PV-Msg02"), {}, *encrypted);
    if (!opened) {
        return fail(PairingError::BadSignature);
    }
    const std::optional<Tlv8> inner = Tlv8::decode(opened->view());
    // When the plaintext does not decode, both pointers are null, so the check below covers that
    // case and a missing item alike.
    const Bytes* receiverId = inner ? inner->find(Tlv8::Identifier) : nullptr;
    const Bytes* signature = inner ? inner->find(Tlv8::Signature) : nullptr;
    if (receiverId == nullptr || signature == nullptr) {
        return fail(PairingError::Malformed);
    }
    // Another receiver answering in this one's place, or the right one with
    // a key it does not hold: either way not the receiver we paired with.
    if (*receiverId != credentials_.receiverId() ||
        !credentials_.receiverKey().verify(
            concatenate({*receiverEphemeral, *receiverId, ephemeral_.publicKey()}), *signature)) {
        return fail(PairingError::BadSignature);
    }
    receiverProven_ = true;

    // Each side signs its own ephemeral key, its own id, then the other side's ephemeral key. This
    // is the receiver's order above with the roles swapped; another order would make the
    // receiver's check fail.
    const std::optional<Bytes> ourSignature = credentials_.ourKey().sign(
        concatenate({ephemeral_.publicKey(), credentials_.ourId(), *receiverEphemeral}));
    if (!ourSignature) {
        return fail(PairingError::Internal);
    }
    Tlv8 inner3;
    inner3.add(Tlv8::Identifier, credentials_.ourId()).add(Tlv8::Signature, *ourSignature);
    const std::optional<Bytes> sealed =
        chacha20Poly1305Seal(key->view(), labelNonce("PV-Msg03"), {}, inner3.encode());
    if (!sealed) {
        return fail(PairingError::Internal);
    }
    Tlv8 m3;
    m3.add(Tlv8::State, std::uint8_t{3}).add(Tlv8::EncryptedData, *sealed);
    stage_ = Stage::AwaitingM4;
    return request(m3);
}

}  // namespace desktop::airplay
