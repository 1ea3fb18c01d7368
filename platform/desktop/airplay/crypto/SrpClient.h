#pragma once

// The client half of SRP-6a (RFC 5054's arithmetic) on OpenSSL's BIGNUM, in
// the two forms AirPlay receivers speak:
//
// - Hap: the 3072-bit group of RFC 5054 with g = 5 and SHA-512, user
//   "Pair-Setup" and the PIN as password (HomeKit pair-setup).
// - Legacy: the 2048-bit group of RFC 5054 with g = 2 and SHA-1, and the
//   session key H(S ‖ 00000000) ‖ H(S ‖ 00000001) (older Apple TVs'
//   /pair-setup-pin).
//
// Which numbers are hashed at their full width and which with their leading
// zero bytes stripped is a choice the two sides must share, and it shows in
// about one exchange of 256. It follows the receivers' side as published:
//
// - Hap follows Apple's HomeKit accessory code: k = H(N ‖ PAD(g)) and
//   u = H(PAD(A) ‖ PAD(B)) at full width; K = H(S) and the proofs
//   M1 = H(H(N) xor H(g) ‖ H(I) ‖ s ‖ A ‖ B ‖ K), M2 = H(A ‖ M1 ‖ K) with
//   S, A and B stripped, g hashed as its one byte, the salt as received.
// - Legacy follows the client that is known to work with those receivers:
//   every number in the proofs stripped, including H(N) xor H(g), H(I) and the
//   salt; u and k padded.
//
// A goes on the wire stripped too (the accessory code zero-extends whatever
// it gets, and the stripped form hashes the same under either reading).
//
// Secrets (a, the password, S, K) are wiped when the client is destroyed.
// Movable, not copyable; one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/OpenSslPointers.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <optional>
#include <string_view>

namespace desktop::airplay {

class SrpClient {
public:
    enum class Variant { Hap, Legacy };

    // `privateKey` fixes a (for known-answer tests); otherwise 32 random bytes.
    [[nodiscard]] static std::optional<SrpClient> create(Variant variant, std::string_view username,
                                                         ByteView password,
                                                         std::optional<ByteView> privateKey = std::nullopt);

    // A, big-endian without leading zero bytes, as sent.
    const Bytes& publicKey() const { return publicKey_; }

    // Takes the receiver's salt and B, and computes S, K and M1. False when B
    // is 0 modulo N or longer than N, when u is 0, or on a library failure.
    [[nodiscard]] bool processChallenge(ByteView salt, ByteView serverPublicKey);

    // Valid after processChallenge succeeded.
    const Bytes& clientProof() const { return clientProof_; }
    const SecretBytes& sessionKey() const { return sessionKey_; }
    // Compares the receiver's M2 in constant time.
    [[nodiscard]] bool verifyServerProof(ByteView serverProof) const;

    // Intermediate values, for known-answer tests: u as hashed, and S at the
    // full width of N.
    const Bytes& scramblingParameter() const { return scramblingParameter_; }
    const SecretBytes& premasterSecret() const { return premasterSecret_; }

private:
    using Number = OpenSslPointer<BIGNUM>;

    SrpClient(Variant variant, std::string_view username, ByteView password);

    Variant variant_;
    Bytes username_;
    SecretBytes password_;
    Number modulus_;
    Number generator_;
    Number privateKey_;
    Bytes publicKey_;
    Bytes scramblingParameter_;
    SecretBytes premasterSecret_;
    SecretBytes sessionKey_;
    Bytes clientProof_;
    Bytes serverProof_;
};

}  // namespace desktop::airplay
