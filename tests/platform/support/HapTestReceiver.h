#pragma once

// The receiver's side of HomeKit pairing, written for the tests apart from
// the client code: its SRP follows Apple's accessory code (HomeKitADK's
// HAP_srp_* functions) byte for byte, on BIGNUM directly. It shares only the
// primitives (hashes, AEAD, curves, TLV8) with the client. Faults can be
// switched on to see that the client notices them.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <optional>
#include <string>

using namespace desktop;
using namespace desktop::airplay;

namespace pairing_test {

using airplay::Bytes;
using airplay::ByteView;

// SRP-6a, server side, 3072-bit group, SHA-512, as HomeKit accessories do it.
class SrpTestServer {
public:
    static constexpr std::size_t width = 384;

    SrpTestServer(std::string_view username, std::string_view password, const Bytes& salt, const Bytes& privateKey);

    const Bytes& verifier() const { return verifier_; }  // v, padded
    const Bytes& publicKey() const { return publicKey_; }  // B, padded
    // From the client's A (any length up to 384): u, S, K, and the proofs.
    // False when A is 0 modulo N.
    bool accept(ByteView clientPublic);
    const Bytes& scrambling() const { return u_; }
    const Bytes& premaster() const { return premaster_; }  // S, padded
    const Bytes& sessionKey() const { return sessionKey_; }
    const Bytes& clientProof() const { return clientProof_; }  // the M1 it expects
    const Bytes& serverProof() const { return serverProof_; }  // M2

    static Bytes modulus();

private:
    Bytes salt_;
    Bytes username_;
    Bytes privateKey_;
    Bytes verifier_;
    Bytes publicKey_;
    Bytes u_, premaster_, sessionKey_, clientProof_, serverProof_;
};

struct ReceiverFaults {
    std::optional<int> setupErrorAtM2;          // kTLVType_Error instead of M2
    std::uint64_t backOffSeconds = 0;           // with error 3
    bool stripPublicKey = false;                // B without leading zero bytes
    bool badServerProof = false;                // M4 carries a wrong M2
    bool badSetupSignature = false;             // M6 signed with another key
    bool badVerifySignature = false;            // pair-verify M2 signed with another key
    bool otherIdentifierInVerify = false;       // pair-verify M2 names another receiver
};

class HapTestReceiver {
public:
    explicit HapTestReceiver(std::string pin, ReceiverFaults faults = {}, std::optional<Bytes> srpPrivateKey = {});

    Bytes pairSetup(ByteView request);
    Bytes pairVerify(ByteView request);

    const std::string& identifier() const { return identifier_; }
    const airplay::Ed25519Key& longTermKey() const { return longTermKey_; }
    // What it learnt and derived.
    const Bytes& sessionKey() const;
    const Bytes& controllerId() const { return controllerId_; }
    const Bytes& controllerPublicKey() const { return controllerPublicKey_; }
    const Bytes& verifySecret() const { return verifySecret_; }
    bool controllerVerified() const { return controllerVerified_; }

private:
    std::string pin_;
    ReceiverFaults faults_;
    Bytes salt_;
    Bytes srpPrivateKey_;
    std::optional<SrpTestServer> srp_;
    std::string identifier_ = "5E:4B:3A:29:18:07";
    airplay::Ed25519Key longTermKey_;
    Bytes controllerId_;
    Bytes controllerPublicKey_;
    std::optional<airplay::X25519Key> ephemeral_;
    Bytes verifyPeer_;
    Bytes verifySecret_;
    bool controllerVerified_ = false;
};

}  // namespace pairing_test
