#pragma once

// The two keys of an encrypted AirPlay connection, from the secret that
// pairing left (pair-verify's X25519 secret, or transient pair-setup's SRP
// session key). The control connection writes with
// "Control-Write-Encryption-Key" and reads with "Control-Read-Encryption-Key"
// under "Control-Salt"; the event connection, which the receiver opens the
// conversation on, has the roles the other way round under "Events-Salt".
// Plain value; wiped on destruction.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <optional>


namespace desktop::airplay {

class HapChannelKeys {
public:
    [[nodiscard]] static std::optional<HapChannelKeys> control(ByteView secret);
    [[nodiscard]] static std::optional<HapChannelKeys> events(ByteView secret);

    const SecretBytes& writeKey() const { return writeKey_; }
    const SecretBytes& readKey() const { return readKey_; }

private:
    HapChannelKeys(SecretBytes writeKey, SecretBytes readKey);
    static std::optional<HapChannelKeys> derive(ByteView secret, const char* salt, const char* writeInfo,
                                                const char* readInfo);

    SecretBytes writeKey_;
    SecretBytes readKey_;
};

}  // namespace desktop::airplay
