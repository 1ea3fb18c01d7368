/*
 * Shows an older receiver that we hold the key it was given at pairing, in two requests. The
 * constructor builds the first from our two public keys. next() derives a shared secret from the
 * receiver's answer and returns our signature encrypted under keys made from it; the answer after
 * that ends the exchange.
 */
#include "platform/desktop/airplay/pairing/LegacyPairVerify.h"

#include "platform/desktop/airplay/crypto/Crypto.h"


namespace desktop::airplay {

LegacyPairVerify::LegacyPairVerify(Ed25519Key signingKey, X25519Key exchangeKey)
    : signingKey_(std::move(signingKey)), exchangeKey_(std::move(exchangeKey))
{
    static const std::uint8_t header[] = {1, 0, 0, 0};
    firstRequest_ = PairingRequest{std::string(path), "application/octet-stream",
                                   concatenate({header, exchangeKey_.publicKey(), signingKey_.publicKey()})};
}

std::optional<LegacyPairVerify> LegacyPairVerify::create(const LegacyCredentials& credentials)
{
    // One seed for both keys, as the receivers' known working client does:
    // whether a receiver would take an unrelated X25519 key is not known.
    std::optional<Ed25519Key> signingKey = Ed25519Key::fromPrivateKey(credentials.seed().view());
    std::optional<X25519Key> exchangeKey = X25519Key::fromPrivateKey(credentials.seed().view());
    if (!signingKey || !exchangeKey) {
        return std::nullopt;
    }
    return LegacyPairVerify(std::move(*signingKey), std::move(*exchangeKey));
}

LegacyPairVerify::Step LegacyPairVerify::next(ByteView answerBody)
{
    // Comes before the length check because the confirmation may have an empty body, which that
    // check would refuse.
    if (stage_ == Stage::AwaitingConfirmation) {
        stage_ = Stage::Finished;
        return Done{};
    }
    // An answer of exactly 32 bytes passes; receiverData is then empty and no keystream is
    // skipped.
    if (stage_ == Stage::Finished || answerBody.size() < X25519Key::keyLength) {
        stage_ = Stage::Finished;
        return PairingFailure{PairingError::Malformed};
    }
    // Set ahead of the work so that each early return below leaves the exchange ended. Only a
    // complete second request moves it on to AwaitingConfirmation.
    stage_ = Stage::Finished;
    const ByteView receiverKey = answerBody.first(X25519Key::keyLength);
    const ByteView receiverData = answerBody.subspan(X25519Key::keyLength);
    const std::optional<SecretBytes> shared = exchangeKey_.derive(receiverKey);
    if (!shared) {
        return PairingFailure{PairingError::Malformed};
    }
    std::optional<Bytes> keyHash = sha512({asBytes("Pair-Verify-AES-Key"), shared->view()});
    std::optional<Bytes> ivHash = sha512({asBytes("Pair-Verify-AES-IV"), shared->view()});
    const std::optional<Bytes> signature = signingKey_.sign(concatenate({exchangeKey_.publicKey(), receiverKey}));
    if (!keyHash || !ivHash || !signature) {
        return PairingFailure{PairingError::Internal};
    }
    SecretBytes key(std::move(*keyHash));
    SecretBytes iv(std::move(*ivHash));
    key.truncate(16);
    iv.truncate(16);
    // The receiver's data has used the start of this keystream, so ours begins after it: with 64
    // bytes of data, the 64-byte signature takes keystream bytes 64 to 127. Starting at 0 would
    // reuse keystream, and the receiver would decrypt to something else.
    const std::optional<Bytes> encrypted = aes128Ctr(key.view(), iv.view(), receiverData.size(), *signature);
    if (!encrypted) {
        return PairingFailure{PairingError::Internal};
    }
    static const std::uint8_t header[] = {0, 0, 0, 0};
    stage_ = Stage::AwaitingConfirmation;
    return PairingRequest{std::string(path), "application/octet-stream", concatenate({header, *encrypted})};
}

}  // namespace desktop::airplay
