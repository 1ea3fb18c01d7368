#pragma once

// What PIN pairing leaves behind, needed for every later pair-verify: the
// receiver's identifier and long-term Ed25519 public key, our own Ed25519 key
// pair and our identifier. Its serialised form holds our private key: it
// belongs in a secret store, and the bytes are wiped when dropped.
// Movable, not copyable (see copy()); one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <optional>
#include <string_view>


namespace desktop::airplay {

class HapCredentials {
public:
    [[nodiscard]] static std::optional<HapCredentials> create(ByteView receiverId, ByteView receiverPublicKey,
                                                              Ed25519Key ourKey, ByteView ourId);

    const Bytes& receiverId() const { return receiverId_; }
    const Ed25519Key& receiverKey() const { return receiverKey_; }
    const Ed25519Key& ourKey() const { return ourKey_; }
    const Bytes& ourId() const { return ourId_; }

    // "hap1:" then, in hex and separated by colons: the receiver's public key,
    // our private key, the receiver's identifier, our identifier.
    [[nodiscard]] SecretBytes serialize() const;
    [[nodiscard]] static std::optional<HapCredentials> parse(std::string_view text);

    [[nodiscard]] std::optional<HapCredentials> copy() const;

private:
    HapCredentials(ByteView receiverId, Ed25519Key receiverKey, Ed25519Key ourKey, ByteView ourId);

    Bytes receiverId_;
    Ed25519Key receiverKey_;
    Ed25519Key ourKey_;
    Bytes ourId_;
};

}  // namespace desktop::airplay
