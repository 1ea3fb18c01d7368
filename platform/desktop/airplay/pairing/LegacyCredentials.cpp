/*
 * Makes, stores and reads back the seed and client identifier of a legacy pairing. Fresh random
 * values and values parsed from text both pass through create(), which checks the two lengths, so
 * stored text with a short seed is refused just like text that is not hex. What serialize()
 * writes, parse() accepts.
 */
#include "platform/desktop/airplay/pairing/LegacyCredentials.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/Wipe.h"

#include <cctype>

namespace desktop::airplay {

namespace {
constexpr std::string_view prefix = "legacy1:";
}

std::optional<LegacyCredentials> LegacyCredentials::generate()
{
    const std::optional<SecretBytes> seed = randomBytes(seedLength);
    const std::optional<SecretBytes> clientId = randomBytes(clientIdLength);
    if (!seed || !clientId) {
        return std::nullopt;
    }
    return create(seed->view(), clientId->view());
}

std::optional<LegacyCredentials> LegacyCredentials::create(ByteView seed, ByteView clientId)
{
    if (seed.size() != seedLength || clientId.size() != clientIdLength) {
        return std::nullopt;
    }
    return LegacyCredentials(seed, clientId);
}

std::string LegacyCredentials::userName() const
{
    std::string name = toHex(clientId_);
    for (char& digit : name) {
        // std::toupper is undefined for negative values, hence the cast through unsigned char. The
        // 8 bytes give 16 digits; a byte 0xab ends up as "AB".
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
    return name;
}

SecretBytes LegacyCredentials::serialize() const
{
    // The finished text has 89 characters: 8 of prefix, 64 for the seed, the colon and 16 for the
    // identifier.
    std::string text(prefix);
    std::string seedHex = toHex(seed_.view());
    text += seedHex;
    wipe(seedHex);
    text += ':';
    text += toHex(clientId_);
    SecretBytes serialized(asBytes(text));
    wipe(text);
    return serialized;
}

std::optional<LegacyCredentials> LegacyCredentials::parse(std::string_view text)
{
    // Text shorter than the prefix compares unequal here, so remove_prefix() below cannot run past
    // the end.
    if (text.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<Bytes> seed = fromHex(text.substr(0, colon));
    const std::optional<Bytes> clientId = fromHex(text.substr(colon + 1));
    if (!seed || !clientId) {
        return std::nullopt;
    }
    const SecretBytes seedSecret(std::move(*seed));
    return create(seedSecret.view(), *clientId);
}

}  // namespace desktop::airplay
