/*
 * Plays the accessory's half of HomeKit pair-setup and pair-verify, one TLV8 request in and one
 * TLV8 answer out. The SRP server computes its verifier and public key when constructed, and the
 * shared key and proofs once the client's public key arrives. The receiver picks the step from the
 * request's State byte and keeps between calls what later steps need. Setup runs through states 1,
 * 3 and 5 in that order, and verify through 1 and 3; verify's last step checks against the
 * controller key that setup's last step stored.
 */
#include "tests/platform/support/HapTestReceiver.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <openssl/bn.h>

#include <memory>
#include <stdexcept>

using namespace desktop;
using namespace desktop::airplay;

namespace pairing_test {
namespace {

using airplay::Tlv8;

struct BnFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct CtxFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as a big-endian number; the null last argument makes OpenSSL allocate it, and
// the returned Bn owns it.
Bn number(ByteView bytes)
{
    return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Writes big-endian with leading zeros to the full 384 bytes, so 5 becomes 383 zero bytes and then
// 05. The value must fit that width, as anything reduced modulo N does.
Bytes pad(const BIGNUM* value)
{
    Bytes bytes(SrpTestServer::width);
    BN_bn2binpad(value, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Drops leading zero bytes only: 00 00 A1 00 becomes A1 00, and all zeros become an empty view.
// The result points into the caller's bytes, which must outlive it.
ByteView strip(ByteView bytes)
{
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) {
        ++zeros;
    }
    return bytes.subspan(zeros);
}

Bytes sha(std::initializer_list<ByteView> parts)
{
    return sha512(parts).value();
}

Bytes fromSecret(const airplay::SecretBytes& secret)
{
    return Bytes(secret.view().begin(), secret.view().end());
}

// Derives 32 bytes, the key length of ChaCha20-Poly1305. The same length serves for the values
// that go in front of signed messages.
Bytes key(const Bytes& secret, const char* salt, const char* info)
{
    return fromSecret(hkdfSha512(secret, airplay::asBytes(salt), airplay::asBytes(info), 32).value());
}

// The state is fixed at 2, so this fits only as the answer to a first request. Code 3 also carries
// the wait as two bytes, low byte first: 300 seconds is 0x012C and goes out as 2C 01. Two bytes
// hold at most 65535 seconds.
Bytes tlvError(int code, std::uint64_t backOff = 0)
{
    Tlv8 answer;
    answer.add(Tlv8::State, std::uint8_t{2}).add(Tlv8::Error, static_cast<std::uint8_t>(code));
    if (code == 3) {
        const std::uint8_t seconds[] = {static_cast<std::uint8_t>(backOff), static_cast<std::uint8_t>(backOff >> 8)};
        answer.add(Tlv8::BackOff, seconds);
    }
    return answer.encode();
}

}  // namespace

Bytes SrpTestServer::modulus()
{
    BIGNUM* n = nullptr;
    BN_hex2bn(&n,
              "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
              "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
              "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
              "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
              "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
              "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
              "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
              "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF");
    // BN_hex2bn allocated the number because n was null; this frees it after pad has copied its
    // bytes out.
    Bn owned(n);
    return pad(n);
}

SrpTestServer::SrpTestServer(std::string_view username, std::string_view password, const Bytes& salt,
                             const Bytes& privateKey)
    : salt_(salt), username_(username.begin(), username.end()), privateKey_(privateKey)
{
    std::unique_ptr<BN_CTX, CtxFree> context(BN_CTX_new());
    const Bytes n = modulus();
    Bn modulus = number(n);
    Bn generator(BN_new());
    // The generator enters the hash for k padded to 384 bytes, but the hash in the client's proof
    // as the single byte 5. Mixing up the two forms gives values no client would match.
    BN_set_word(generator.get(), 5);
    // x = H(s ‖ H(I ‖ ":" ‖ P)), v = g^x.
    const Bytes inner = sha({username_, airplay::asBytes(":"), airplay::asBytes(password)});
    Bn x = number(sha({salt_, inner}));
    Bn v(BN_new());
    BN_mod_exp(v.get(), generator.get(), x.get(), modulus.get(), context.get());
    verifier_ = pad(v.get());
    // B = k·v + g^b, k = H(N ‖ PAD(g)).
    Bn k = number(sha({n, pad(generator.get())}));
    Bn b = number(privateKey_);
    Bn gb(BN_new());
    Bn kv(BN_new());
    Bn publicKey(BN_new());
    BN_mod_exp(gb.get(), generator.get(), b.get(), modulus.get(), context.get());
    BN_mod_mul(kv.get(), k.get(), v.get(), modulus.get(), context.get());
    // Reducing modulo N keeps B within the width that pad writes.
    BN_mod_add(publicKey.get(), gb.get(), kv.get(), modulus.get(), context.get());
    publicKey_ = pad(publicKey.get());
}

bool SrpTestServer::accept(ByteView clientPublic)
{
    std::unique_ptr<BN_CTX, CtxFree> context(BN_CTX_new());
    const Bytes n = modulus();
    Bn modulus = number(n);
    Bn a = number(clientPublic);
    Bn remainder(BN_new());
    BN_nnmod(remainder.get(), a.get(), modulus.get(), context.get());
    // With A a multiple of N, S would be 0 whatever the password, so a client could prove itself
    // without knowing it. Nothing derived has been touched at this point.
    if (BN_is_zero(remainder.get())) {
        return false;
    }
    // HomeKit zero-extends A to the full width.
    const Bytes paddedA = pad(a.get());
    // Both public keys are hashed at full width here, while the proofs below hash them without
    // leading zeros.
    u_ = sha({paddedA, publicKey_});
    // S = (A · v^u)^b.
    Bn u = number(u_);
    Bn v = number(verifier_);
    Bn b = number(privateKey_);
    Bn s(BN_new());
    // The variable s holds v^u, then A · v^u, and after the last power S itself.
    BN_mod_exp(s.get(), v.get(), u.get(), modulus.get(), context.get());
    BN_mod_mul(s.get(), a.get(), s.get(), modulus.get(), context.get());
    BN_mod_exp(s.get(), s.get(), b.get(), modulus.get(), context.get());
    premaster_ = pad(s.get());
    // The session key is the hash of S without leading zeros, although premaster_ keeps the padded
    // form. The two forms differ only when S begins with a zero byte, so a mistake here would show
    // up in few runs.
    sessionKey_ = sha({strip(premaster_)});
    const std::uint8_t g[] = {5};
    Bytes xored = sha({n});
    const Bytes hashG = sha({g});
    // The proof starts with H(N) xor H(g), both 64 bytes long as SHA-512 results.
    for (std::size_t at = 0; at < xored.size(); ++at) {
        xored[at] ^= hashG[at];
    }
    clientProof_ = sha({xored, sha({username_}), salt_, strip(paddedA), strip(publicKey_), sessionKey_});
    // Covers the client's proof and the session key, so only a server that reached the same key
    // can produce it.
    serverProof_ = sha({strip(paddedA), clientProof_, sessionKey_});
    return true;
}

// The salt is random even when the SRP private key is given. As B depends on the verifier and so
// on the salt, a fixed key alone does not make B repeat between receivers.
HapTestReceiver::HapTestReceiver(std::string pin, ReceiverFaults faults, std::optional<Bytes> srpPrivateKey)
    : pin_(std::move(pin)),
      faults_(faults),
      salt_(fromSecret(randomBytes(16).value())),
      srpPrivateKey_(srpPrivateKey ? *srpPrivateKey : fromSecret(randomBytes(32).value())),
      longTermKey_(airplay::Ed25519Key::generate().value())
{
}

// Needs a pair-setup begun with state 1, since srp_ is empty before that; the key itself is filled
// in by state 3.
const Bytes& HapTestReceiver::sessionKey() const
{
    return srp_->sessionKey();
}

Bytes HapTestReceiver::pairSetup(ByteView request)
{
    const Tlv8 message = Tlv8::decode(request).value();
    const std::uint8_t state = message.byte(Tlv8::State).value();
    if (state == 1) {
        // Answered before any SRP exchange is created, so this request leaves srp_ as it was.
        if (faults_.setupErrorAtM2) {
            return tlvError(*faults_.setupErrorAtM2, faults_.backOffSeconds);
        }
        // Transient pairing uses the fixed code 3939 in place of the receiver's PIN; a request
        // without that flag value uses pin_.
        const bool transient = message.byte(Tlv8::Flags) == 0x10;
        // Replaces any earlier exchange, so a repeated first request starts over with the same
        // salt and private key.
        srp_.emplace("Pair-Setup", transient ? "3939" : pin_, salt_, srpPrivateKey_);
        Tlv8 m2;
        // Stripping changes the answer only if B happens to begin with a zero byte; a test that
        // relies on it needs a private key and salt that give such a B.
        m2.add(Tlv8::State, std::uint8_t{2})
            .add(Tlv8::Salt, salt_)
            .add(Tlv8::PublicKey, faults_.stripPublicKey ? strip(srp_->publicKey()) : ByteView(srp_->publicKey()));
        return m2.encode();
    }
    if (state == 3) {
        // accept must come first, because it computes the proof compared after it. A zero A and a
        // wrong PIN get the same error.
        if (!srp_->accept(*message.find(Tlv8::PublicKey)) ||
            !constantTimeEqual(srp_->clientProof(), *message.find(Tlv8::Proof))) {
            Tlv8 refusal;
            refusal.add(Tlv8::State, std::uint8_t{4}).add(Tlv8::Error, std::uint8_t{2});
            return refusal.encode();
        }
        Bytes proof = srp_->serverProof();
        if (faults_.badServerProof) {
            // One flipped bit keeps the length right, so only comparing the proof can reveal it.
            proof[10] ^= 0x40;
        }
        Tlv8 m4;
        m4.add(Tlv8::State, std::uint8_t{4}).add(Tlv8::Proof, proof);
        return m4.encode();
    }
    if (state == 5) {
        // Derived from the SRP session key, so state 3 must have succeeded first.
        const Bytes encryptKey = key(srp_->sessionKey(), "Pair-Setup-Encrypt-Salt", "Pair-Setup-Encrypt-Info");
        const airplay::SecretBytes opened =
            chacha20Poly1305Open(encryptKey, labelNonce("PS-Msg05"), {},
                                         *message.find(Tlv8::EncryptedData))
                .value();
        const Tlv8 inner = Tlv8::decode(opened.view()).value();
        // Kept for pairVerify, which gets the controller's name and public key from nowhere else.
        controllerId_ = *inner.find(Tlv8::Identifier);
        controllerPublicKey_ = *inner.find(Tlv8::PublicKey);
        const Bytes controllerX =
            key(srp_->sessionKey(), "Pair-Setup-Controller-Sign-Salt", "Pair-Setup-Controller-Sign-Info");
        const auto controllerKey = airplay::Ed25519Key::fromPublicKey(controllerPublicKey_).value();
        // The value derived from the session key leads the signed bytes, which ties the signature
        // to this exchange; one made in another would not verify.
        if (!controllerKey.verify(airplay::concatenate({controllerX, controllerId_, controllerPublicKey_}),
                                  *inner.find(Tlv8::Signature))) {
            Tlv8 refusal;
            refusal.add(Tlv8::State, std::uint8_t{6}).add(Tlv8::Error, std::uint8_t{2});
            return refusal.encode();
        }
        const Bytes accessoryX =
            key(srp_->sessionKey(), "Pair-Setup-Accessory-Sign-Salt", "Pair-Setup-Accessory-Sign-Info");
        // With the fault on, the answer still carries the real public key and decrypts properly,
        // so only the signature check can fail.
        const airplay::Ed25519Key signer =
            faults_.badSetupSignature ? airplay::Ed25519Key::generate().value() : airplay::Ed25519Key::fromPrivateKey(longTermKey_.privateKey()->view()).value();
        const Bytes signature = signer
                                    .sign(airplay::concatenate(
                                        {accessoryX, airplay::asBytes(identifier_), longTermKey_.publicKey()}))
                                    .value();
        Tlv8 inner6;
        inner6.add(Tlv8::Identifier, airplay::asBytes(identifier_))
            .add(Tlv8::PublicKey, longTermKey_.publicKey())
            .add(Tlv8::Signature, signature);
        Tlv8 m6;
        // The same key seals this message and opened the previous one, so each needs its own nonce
        // label.
        m6.add(Tlv8::State, std::uint8_t{6})
            .add(Tlv8::EncryptedData,
                 chacha20Poly1305Seal(encryptKey, labelNonce("PS-Msg06"), {}, inner6.encode()).value());
        return m6.encode();
    }
    throw std::runtime_error("unexpected pair-setup state");
}

Bytes HapTestReceiver::pairVerify(ByteView request)
{
    const Tlv8 message = Tlv8::decode(request).value();
    const std::uint8_t state = message.byte(Tlv8::State).value();
    if (state == 1) {
        // Each verify begins with a new key pair. It is kept with the peer's key because state 3
        // checks a signature over both.
        ephemeral_ = airplay::X25519Key::generate().value();
        verifyPeer_ = *message.find(Tlv8::PublicKey);
        verifySecret_ = fromSecret(ephemeral_->derive(verifyPeer_).value());
        // The false name is also the one signed below, so the signature holds and only comparing
        // the identifier with the paired one exposes it.
        const std::string name = faults_.otherIdentifierInVerify ? "01:02:03:04:05:06" : identifier_;
        const airplay::Ed25519Key signer = faults_.badVerifySignature
                                               ? airplay::Ed25519Key::generate().value()
                                               : airplay::Ed25519Key::fromPrivateKey(longTermKey_.privateKey()->view()).value();
        const Bytes signature =
            signer.sign(airplay::concatenate({ephemeral_->publicKey(), airplay::asBytes(name), verifyPeer_})).value();
        Tlv8 inner;
        inner.add(Tlv8::Identifier, airplay::asBytes(name)).add(Tlv8::Signature, signature);
        const Bytes encryptKey = key(verifySecret_, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info");
        Tlv8 m2;
        m2.add(Tlv8::State, std::uint8_t{2})
            .add(Tlv8::PublicKey, ephemeral_->publicKey())
            .add(Tlv8::EncryptedData,
                 chacha20Poly1305Seal(encryptKey, labelNonce("PV-Msg02"), {}, inner.encode()).value());
        return m2.encode();
    }
    if (state == 3) {
        const Bytes encryptKey = key(verifySecret_, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info");
        const airplay::SecretBytes opened =
            chacha20Poly1305Open(encryptKey, labelNonce("PV-Msg03"), {},
                                         *message.find(Tlv8::EncryptedData))
                .value();
        const Tlv8 inner = Tlv8::decode(opened.view()).value();
        const auto controllerKey = airplay::Ed25519Key::fromPublicKey(controllerPublicKey_).value();
        // The controller signs in mirrored order, its own ephemeral key first and the receiver's
        // last. The identifier must also match the one stored by pair-setup.
        controllerVerified_ =
            *inner.find(Tlv8::Identifier) == controllerId_ &&
            controllerKey.verify(airplay::concatenate({verifyPeer_, controllerId_, ephemeral_->publicKey()}),
                                 *inner.find(Tlv8::Signature));
        Tlv8 m4;
        m4.add(Tlv8::State, std::uint8_t{4});
        // Success is an answer holding the state alone; a failed check adds the error to it.
        if (!controllerVerified_) {
            m4.add(Tlv8::Error, std::uint8_t{2});
        }
        return m4.encode();
    }
    throw std::runtime_error("unexpected pair-verify state");
}

}  // namespace pairing_test
