/*
 * Derives both keys of one encrypted connection from the pairing secret: 32 bytes each by
 * HKDF-SHA512, with one salt and a different info string per direction. An empty secret or a
 * failed derivation of either key gives nothing.
 */
#include "platform/desktop/airplay/channel/HapChannelKeys.h"

#include "platform/desktop/airplay/crypto/Crypto.h"


namespace desktop::airplay {

HapChannelKeys::HapChannelKeys(SecretBytes writeKey, SecretBytes readKey)
    : writeKey_(std::move(writeKey)), readKey_(std::move(readKey))
{
}

std::optional<HapChannelKeys> HapChannelKeys::derive(ByteView secret, const char* salt, const char* writeInfo,
                                                     const char* readInfo)
{
    if (secret.empty()) {
        return std::nullopt;
    }
    std::optional<SecretBytes> writeKey = hkdfSha512(secret, asBytes(salt), asBytes(writeInfo), 32);
    std::optional<SecretBytes> readKey = hkdfSha512(secret, asBytes(salt), asBytes(readInfo), 32);
    if (!writeKey || !readKey) {
        return std::nullopt;
    }
    return HapChannelKeys(std::move(*writeKey), std::move(*readKey));
}

std::optional<HapChannelKeys> HapChannelKeys::control(ByteView secret)
{
    return derive(secret, "Control-Salt", "Control-Write-Encryption-Key", "Control-Read-Encryption-Key");
}

std::optional<HapChannelKeys> HapChannelKeys::events(ByteView secret)
{
    // The info strings name the receiver's side, so what it calls Read is the key we write with;
    // swapped, no frame would open.
    return derive(secret, "Events-Salt", "Events-Read-Encryption-Key", "Events-Write-Encryption-Key");
}

}  // namespace desktop::airplay
