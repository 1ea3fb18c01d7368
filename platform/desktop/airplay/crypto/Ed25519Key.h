#pragma once

// An Ed25519 key (RFC 8032) on OpenSSL's EVP_PKEY: a long-term identity of
// ours (with its private half) or a receiver's (public half only). Owns its
// key; movable, not copyable; a const key may be used from several threads at
// once (OpenSSL's EVP_PKEY is safe for concurrent reads).

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/OpenSslPointers.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <array>
#include <optional>

namespace desktop::airplay {

class Ed25519Key {
public:
    static constexpr std::size_t keyLength = 32;
    static constexpr std::size_t signatureLength = 64;
    using PublicKey = std::array<std::uint8_t, keyLength>;

    [[nodiscard]] static std::optional<Ed25519Key> generate();
    // From the 32-byte private seed.
    [[nodiscard]] static std::optional<Ed25519Key> fromPrivateKey(ByteView seed);
    // A key that can only verify.
    [[nodiscard]] static std::optional<Ed25519Key> fromPublicKey(ByteView publicKey);

    bool hasPrivateKey() const { return hasPrivateKey_; }
    const PublicKey& publicKey() const { return publicKey_; }
    // The 32-byte seed; nothing for a public-only key.
    [[nodiscard]] std::optional<SecretBytes> privateKey() const;

    // Nothing for a public-only key or on failure.
    [[nodiscard]] std::optional<Bytes> sign(ByteView message) const;
    [[nodiscard]] bool verify(ByteView message, ByteView signature) const;

private:
    using Key = OpenSslPointer<EVP_PKEY>;

    static std::optional<Ed25519Key> adopt(Key key, bool hasPrivateKey);
    Ed25519Key(Key key, bool hasPrivateKey, const PublicKey& publicKey);

    Key key_;
    bool hasPrivateKey_ = false;
    PublicKey publicKey_{};
};

}  // namespace desktop::airplay
