/*
 * Builds, stores and restores the long-term identities that a completed PIN pairing yields.
 * Parsing and copying both end in create(), so the limits on identifiers and keys are checked in
 * one place. The text form is a prefix and four hex fields, which serialize() writes and parse()
 * reads in the same order.
 */
#include "platform/desktop/airplay/pairing/HapCredentials.h"

#include "platform/desktop/airplay/crypto/Wipe.h"

#include <string>

namespace desktop::airplay {

namespace {
constexpr std::string_view prefix = "hap1:";
// Identifiers are short strings in practice (a UUID, a MAC address); the bound
// keeps a corrupt store from handing us megabytes.
constexpr std::size_t longestIdentifier = 256;
}  // namespace

// Checks nothing itself; create() has done so before calling it.
HapCredentials::HapCredentials(ByteView receiverId, Ed25519Key receiverKey, Ed25519Key ourKey, ByteView ourId)
    : receiverId_(receiverId.begin(), receiverId.end()),
      receiverKey_(std::move(receiverKey)),
      ourKey_(std::move(ourKey)),
      ourId_(ourId.begin(), ourId.end())
{
}

// Refuses empty or overlong identifiers, a key of ours without its private half, and receiver
// bytes that do not form a public key.
std::optional<HapCredentials> HapCredentials::create(ByteView receiverId, ByteView receiverPublicKey,
                                                     Ed25519Key ourKey, ByteView ourId)
{
    if (receiverId.empty() || ourId.empty() || receiverId.size() > longestIdentifier ||
        ourId.size() > longestIdentifier || !ourKey.hasPrivateKey()) {
        return std::nullopt;
    }
    std::optional<Ed25519Key> receiverKey = Ed25519Key::fromPublicKey(receiverPublicKey);
    if (!receiverKey) {
        return std::nullopt;
    }
    return HapCredentials(receiverId, std::move(*receiverKey), std::move(ourKey), ourId);
}

SecretBytes HapCredentials::serialize() const
{
    // Without a private key the result is empty, which parse() rejects for lack of the prefix.
    std::optional<SecretBytes> seed = ourKey_.privateKey();
    if (!seed) {
        return {};
    }
    std::string text;
    // The exact final length: 64 stands for two 32-byte keys, 3 for the colons. With identifiers
    // of 17 and 36 bytes it is 5 + 2 * 117 + 3 = 242. Reserving it up front keeps the string from
    // growing, which would leave copies of the private key in released memory.
    text.reserve(prefix.size() + 2 * (64 + receiverId_.size() + ourId_.size()) + 3);
    text.append(prefix);
    text.append(toHex(receiverKey_.publicKey()));
    text.push_back(':');
    std::string seedHex = toHex(seed->view());
    text.append(seedHex);
    // The hex form is as secret as the key, so this temporary is wiped as soon as it has been
    // appended; text follows below once the result is built.
    wipe(seedHex);
    text.push_back(':');
    text.append(toHex(receiverId_));
    text.push_back(':');
    text.append(toHex(ourId_));
    SecretBytes serialized(asBytes(text));
    wipe(text);
    return serialized;
}

std::optional<HapCredentials> HapCredentials::parse(std::string_view text)
{
    if (text.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    std::string_view fields[4];
    for (std::size_t index = 0; index < 4; ++index) {
        const std::size_t colon = text.find(':');
        // A colon must follow each of the first three fields and none may follow the fourth.
        // "a:b:c" fails at index 2 and "a:b:c:d:e" at index 3.
        if ((colon == std::string_view::npos) != (index == 3)) {
            return std::nullopt;
        }
        fields[index] = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
    const std::optional<Bytes> receiverPublicKey = fromHex(fields[0]);
    std::optional<Bytes> seed = fromHex(fields[1]);
    const std::optional<Bytes> receiverId = fromHex(fields[2]);
    const std::optional<Bytes> ourId = fromHex(fields[3]);
    if (!receiverPublicKey || !seed || !receiverId || !ourId) {
        return std::nullopt;
    }
    const SecretBytes seedSecret(std::move(*seed));
    std::optional<Ed25519Key> ourKey = Ed25519Key::fromPrivateKey(seedSecret.view());
    if (!ourKey) {
        return std::nullopt;
    }
    // Identifiers that decode to nothing or are too long are refused here, by create().
    return create(*receiverId, *receiverPublicKey, std::move(*ourKey), *ourId);
}

// Rebuilds our key from its private bytes, as the key object itself is not copyable. Gives nullopt
// if those bytes cannot be had or the key cannot be rebuilt.
std::optional<HapCredentials> HapCredentials::copy() const
{
    std::optional<SecretBytes> seed = ourKey_.privateKey();
    std::optional<Ed25519Key> ourKey = seed ? Ed25519Key::fromPrivateKey(seed->view()) : std::nullopt;
    if (!ourKey) {
        return std::nullopt;
    }
    return create(receiverId_, receiverKey_.publicKey(), std::move(*ourKey), ourId_);
}

}  // namespace desktop::airplay
