#pragma once

// What legacy PIN pairing leaves behind: a 32-byte key seed (our Ed25519
// identity, and our X25519 key in pair-verify, as the known working client
// does) and an 8-byte client identifier. The serialised form holds the seed:
// it belongs in a secret store. Movable, not copyable; one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <optional>
#include <string>
#include <string_view>


namespace desktop::airplay {

class LegacyCredentials {
public:
    static constexpr std::size_t seedLength = 32;
    static constexpr std::size_t clientIdLength = 8;

    [[nodiscard]] static std::optional<LegacyCredentials> generate();
    [[nodiscard]] static std::optional<LegacyCredentials> create(ByteView seed, ByteView clientId);

    const SecretBytes& seed() const { return seed_; }
    // The SRP user name: the identifier in upper-case hex.
    std::string userName() const;

    // "legacy1:" then the seed and the identifier in hex, colon-separated.
    [[nodiscard]] SecretBytes serialize() const;
    [[nodiscard]] static std::optional<LegacyCredentials> parse(std::string_view text);
    [[nodiscard]] LegacyCredentials copy() const { return LegacyCredentials(seed_.view(), clientId_); }

private:
    LegacyCredentials(ByteView seed, ByteView clientId) : seed_(seed), clientId_(clientId.begin(), clientId.end()) {}

    SecretBytes seed_;
    Bytes clientId_;
};

}  // namespace desktop::airplay
