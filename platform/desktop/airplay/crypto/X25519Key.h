#pragma once

// An X25519 key pair (RFC 7748) on OpenSSL's EVP_PKEY, for the key exchange
// of pair-verify: an ephemeral key on the HomeKit way, the credentials' seed
// on the legacy way. Owns its key; movable, not copyable; one thread at a
// time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/OpenSslPointers.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <array>
#include <optional>

namespace desktop::airplay {

class X25519Key {
public:
    static constexpr std::size_t keyLength = 32;
    using PublicKey = std::array<std::uint8_t, keyLength>;

    [[nodiscard]] static std::optional<X25519Key> generate();
    [[nodiscard]] static std::optional<X25519Key> fromPrivateKey(ByteView privateKey);

    const PublicKey& publicKey() const { return publicKey_; }
    [[nodiscard]] std::optional<SecretBytes> privateKey() const;

    // The shared secret with the peer's public key; nothing when the peer's
    // key is malformed or yields the all-zero secret (a small-order point).
    [[nodiscard]] std::optional<SecretBytes> derive(ByteView peerPublicKey) const;

private:
    using Key = OpenSslPointer<EVP_PKEY>;

    X25519Key(Key key, const PublicKey& publicKey);
    static std::optional<X25519Key> adopt(Key key);

    Key key_;
    PublicKey publicKey_{};
};

}  // namespace desktop::airplay
