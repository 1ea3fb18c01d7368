/*
 * Runs the client side of HomeKit pair-setup: it builds M1, M3 and M5 and checks the receiver's
 * M2, M4 and M6. A factory prepares the SRP client and, except for transient pairing, our key and
 * identifier; next() then hands each decoded answer to the handler for the current stage. The SRP
 * session key ties the steps together, since the encryption key and the values mixed into both
 * signatures derive from it. Transient pairing stops after M4, while the PIN and password forms go
 * on to exchange identities. Any failure ends the run, and a new attempt needs a new object.
 */
#include "platform/desktop/airplay/pairing/HapPairSetup.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/pairing/PinFormat.h"

#include <cctype>

namespace desktop::airplay {

namespace {

constexpr std::uint8_t transientFlag = 0x10;

// The messages share path and content type and differ in their TLV body alone.
PairingRequest request(const Tlv8& body)
{
    return PairingRequest{std::string(HapPairSetup::path), "application/octet-stream", body.encode()};
}

// Makes a random (version 4) UUID in upper case, or nullopt if no random bytes are to be had.
std::optional<std::string> randomUuid()
{
    std::optional<SecretBytes> random = randomBytes(16);
    if (!random) {
        return std::nullopt;
    }
    Bytes bytes(random->view().begin(), random->view().end());
    // Sets the version digit to 4 and, in byte 8, the top two bits to binary 10, as the UUID
    // format demands. For example 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string hex = toHex(bytes);
    for (char& digit : hex) {
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace

// Builds M1 at once, so firstRequest() can simply return it. ourKey is empty for transient pairing
// alone; the later stages that dereference it are not reached in that case.
HapPairSetup::HapPairSetup(bool transient, SrpClient srp, std::optional<Ed25519Key> ourKey, std::string_view ourId)
    : transient_(transient), srp_(std::move(srp)), ourKey_(std::move(ourKey)), ourId_(ourId.begin(), ourId.end())
{
    Tlv8 m1;
    m1.add(Tlv8::Method, std::uint8_t{0}).add(Tlv8::State, std::uint8_t{1});
    if (transient_) {
        m1.add(Tlv8::Flags, transientFlag);
    }
    firstRequest_ = request(m1);
}

std::optional<HapPairSetup> HapPairSetup::createTransient()
{
    std::optional<SrpClient> srp = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", asBytes(transientPin));
    if (!srp) {
        return std::nullopt;
    }
    return HapPairSetup(true, std::move(*srp), std::nullopt, {});
}

std::optional<HapPairSetup> HapPairSetup::createWithPin(std::string_view pin)
{
    std::optional<Ed25519Key> ourKey = Ed25519Key::generate();
    const std::optional<std::string> ourId = randomUuid();
    if (!ourKey || !ourId) {
        return std::nullopt;
    }
    return createWithPin(pin, std::move(*ourKey), *ourId);
}

// Checks the PIN's form and our identity before any SRP work. The one-argument overload ends here
// too, with a fresh identity.
std::optional<HapPairSetup> HapPairSetup::createWithPin(std::string_view pin, Ed25519Key ourKey, std::string_view ourId)
{
    if (!isPin(pin) || ourId.empty() || !ourKey.hasPrivateKey()) {
        return std::nullopt;
    }
    std::optional<SrpClient> srp = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", asBytes(pin));
    if (!srp) {
        return std::nullopt;
    }
    return HapPairSetup(false, std::move(*srp), std::move(ourKey), ourId);
}

std::optional<HapPairSetup> HapPairSetup::createWithPassword(std::string_view password)
{
    // Counts bytes, not characters, so a password with accented letters reaches the limit sooner.
    // isPin() is not applied, as a password may be any text.
    if (password.empty() || password.size() > 64) {
        return std::nullopt;
    }
    std::optional<Ed25519Key> ourKey = Ed25519Key::generate();
    const std::optional<std::string> ourId = randomUuid();
    std::optional<SrpClient> srp = SrpClient::create(SrpClient::Variant::Hap, "Pair-Setup", asBytes(password));
    if (!ourKey || !ourId || !srp) {
        return std::nullopt;
    }
    return HapPairSetup(false, std::move(*srp), std::move(ourKey), *ourId);
}

// The common way out on an error found here: later calls to next() are refused and the derived
// encryption key is wiped.
HapPairSetup::Step HapPairSetup::fail(PairingError error)
{
    stage_ = Stage::Finished;
    encryptionKey_.wipe();
    return PairingFailure{error};
}

HapPairSetup::Step HapPairSetup::next(ByteView answerBody)
{
    if (stage_ == Stage::Finished) {
        return PairingFailure{PairingError::Malformed};
    }
    const std::optional<Tlv8> answer = Tlv8::decode(answerBody);
    if (!answer) {
        return fail(PairingError::Malformed);
    }
    // Looked at before the state number, so an error the receiver reports reaches the caller as
    // such and not as a malformed message.
    if (const std::optional<PairingFailure> failure = pairingFailureFrom(*answer)) {
        stage_ = Stage::Finished;
        encryptionKey_.wipe();
        return *failure;
    }
    switch (stage_) {
    case Stage::AwaitingM2:
        return answerM2(*answer);
    case Stage::AwaitingM4:
        return answerM4(*answer);
    case Stage::AwaitingM6:
        return answerM6(*answer);
    // Already handled at the top; listed so that the switch covers every stage.
    case Stage::Finished:
        break;
    }
    return fail(PairingError::Malformed);
}

HapPairSetup::Step HapPairSetup::answerM2(const Tlv8& answer)
{
    const Bytes* salt = answer.find(Tlv8::Salt);
    const Bytes* serverPublic = answer.find(Tlv8::PublicKey);
    if (answer.byte(Tlv8::State) != 2 || salt == nullptr || serverPublic == nullptr) {
        return fail(PairingError::Malformed);
    }
    // Has to come before M3 is built, because the client proof depends on the salt and the
    // receiver's public value.
    if (!srp_.processChallenge(*salt, *serverPublic)) {
        return fail(PairingError::Malformed);
    }
    Tlv8 m3;
    m3.add(Tlv8::State, std::uint8_t{3}).add(Tlv8::PublicKey, srp_.publicKey()).add(Tlv8::Proof, srp_.clientProof());
    stage_ = Stage::AwaitingM4;
    return request(m3);
}

HapPairSetup::Step HapPairSetup::answerM4(const Tlv8& answer)
{
    const Bytes* serverProof = answer.find(Tlv8::Proof);
    if (answer.byte(Tlv8::State) != 4 || serverProof == nullptr) {
        return fail(PairingError::Malformed);
    }
    // Shows that the receiver knows the same PIN or password. Nothing is derived from the session
    // key until this holds, and a mismatch is reported as Authentication, apart from malformed
    // input.
    if (!srp_.verifyServerProof(*serverProof)) {
        return fail(PairingError::Authentication);
    }
    if (transient_) {
        stage_ = Stage::Finished;
        // A copy, as srp_ keeps its own session key until it is destroyed.
        return Done{std::nullopt, srp_.sessionKey().copy()};
    }

    // The same session key gives independent keys through different salt and info strings: one
    // encrypts M5 and M6, the other goes into our signature. The strings are part of the protocol
    // and must match the receiver's byte for byte.
    std::optional<SecretBytes> encryptionKey = hkdfSha512(
        srp_.sessionKey().view(), asBytes("Pair-Setup-Encrypt-Salt"), asBytes("Pair-Setup-Encrypt-Info"), 32);
    std::optional<SecretBytes> controllerX =
        hkdfSha512(srp_.sessionKey().view(), asBytes("Pair-Setup-Controller-Sign-Salt"),
                           asBytes("Pair-Setup-Controller-Sign-Info"), 32);
    if (!encryptionKey || !controllerX) {
        return fail(PairingError::Internal);
    }
    encryptionKey_ = std::move(*encryptionKey);
    // Signs the derived value, our identifier and our public key, joined in that order. The
    // receiver rebuilds the same bytes, so another order would make its check fail.
    const std::optional<Bytes> signature =
        ourKey_->sign(concatenate({controllerX->view(), ourId_, ourKey_->publicKey()}));
    if (!signature) {
        return fail(PairingError::Internal);
    }
    Tlv8 inner;
    inner.add(Tlv8::Identifier, ourId_).add(Tlv8::PublicKey, ourKey_->publicKey()).add(Tlv8::Signature, *signature);
    // M5 and M6 use the same key, and their different nonce labels keep a nonce from being used
    // twice with it.
    const std::optional<Bytes> sealed =
        chacha20Poly1305Seal(encryptionKey_.view(), labelNonce("PS-Msg05"), {}, inner.encode());
    if (!sealed) {
        return fail(PairingError::Internal);
    }
    Tlv8 m5;
    m5.add(Tlv8::State, std::uint8_t{5}).add(Tlv8::EncryptedData, *sealed);
    stage_ = Stage::AwaitingM6;
    return request(m5);
}

HapPairSetup::Step HapPairSetup::answerM6(const Tlv8& answer)
{
    const Bytes* encrypted = answer.find(Tlv8::EncryptedData);
    if (answer.byte(Tlv8::State) != 6 || encrypted == nullptr) {
        return fail(PairingError::Malformed);
    }
    const std::optional<SecretBytes> opened =
        chacha20Poly1305Open(encryptionKey_.view(), labelNonce("PS-Msg06"), {}, *encrypted);
    // Opening fails if the key is wrong or the data was altered, so this counts as BadSignature
    // and not as malformed.
    if (!opened) {
        return fail(PairingError::BadSignature);
    }
    const std::optional<Tlv8> inner = Tlv8::decode(opened->view());
    const Bytes* receiverId = inner ? inner->find(Tlv8::Identifier) : nullptr;
    const Bytes* receiverPublic = inner ? inner->find(Tlv8::PublicKey) : nullptr;
    const Bytes* signature = inner ? inner->find(Tlv8::Signature) : nullptr;
    if (receiverId == nullptr || receiverPublic == nullptr || signature == nullptr || receiverId->empty()) {
        return fail(PairingError::Malformed);
    }
    const std::optional<Ed25519Key> receiverKey = Ed25519Key::fromPublicKey(*receiverPublic);
    if (!receiverKey) {
        return fail(PairingError::Malformed);
    }
    // The receiver's counterpart to the value in our M5 signature, derived with the accessory
    // strings.
    const std::optional<SecretBytes> receiverX =
        hkdfSha512(srp_.sessionKey().view(), asBytes("Pair-Setup-Accessory-Sign-Salt"),
                           asBytes("Pair-Setup-Accessory-Sign-Info"), 32);
    if (!receiverX) {
        return fail(PairingError::Internal);
    }
    // Proves that the sender holds the private key for the public key it sent, and binds that key
    // to its identifier and this session. Credentials must not be built before this passes.
    if (!receiverKey->verify(concatenate({receiverX->view(), *receiverId, *receiverPublic}), *signature)) {
        return fail(PairingError::BadSignature);
    }
    // Builds a second key object from the private bytes, leaving ourKey_ in place.
    const std::optional<SecretBytes> seed = ourKey_->privateKey();
    std::optional<Ed25519Key> ourKey = seed ? Ed25519Key::fromPrivateKey(seed->view()) : std::nullopt;
    std::optional<HapCredentials> credentials =
        ourKey ? HapCredentials::create(*receiverId, *receiverPublic, std::move(*ourKey), ourId_) : std::nullopt;
    // Also reached when create() refuses the receiver's identifier as too long.
    if (!credentials) {
        return fail(PairingError::Malformed);
    }
    stage_ = Stage::Finished;
    encryptionKey_.wipe();
    // The transient secret stays empty; this form of pairing hands over credentials instead.
    return Done{std::move(credentials), {}};
}

}  // namespace desktop::airplay
