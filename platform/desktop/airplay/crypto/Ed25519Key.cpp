/*
 * Turns raw 32-byte Ed25519 keys into OpenSSL key objects, and signs and verifies with them. The
 * factories all end in adopt(), which refuses a null key and reads the public half out once, so
 * publicKey() needs no OpenSSL call later. Signing and verifying each build their own digest
 * context and leave the key unchanged.
 */
#include "platform/desktop/airplay/crypto/Ed25519Key.h"

#include "platform/desktop/airplay/crypto/Crypto.h"

#include <openssl/evp.h>

namespace desktop::airplay {

namespace {

using DigestContext = OpenSslPointer<EVP_MD_CTX>;

}  // namespace

Ed25519Key::Ed25519Key(Key key, bool hasPrivateKey, const PublicKey& publicKey)
    : key_(std::move(key)), hasPrivateKey_(hasPrivateKey), publicKey_(publicKey)
{
}

// Owns the key from here on, so a failing path frees it. The public half is read back from OpenSSL
// because a key made from a seed has it derived there.
std::optional<Ed25519Key> Ed25519Key::adopt(Key key, bool hasPrivateKey)
{
    if (!key) {
        return std::nullopt;
    }
    PublicKey publicKey{};
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != publicKey.size()) {
        return std::nullopt;
    }
    return Ed25519Key(std::move(key), hasPrivateKey, publicKey);
}

std::optional<Ed25519Key> Ed25519Key::generate()
{
    // The seed is wiped when this returns; OpenSSL keeps its own copy inside the key.
    std::optional<SecretBytes> seed = randomBytes(keyLength);
    if (!seed) {
        return std::nullopt;
    }
    return fromPrivateKey(seed->view());
}

std::optional<Ed25519Key> Ed25519Key::fromPrivateKey(ByteView seed)
{
    if (seed.size() != keyLength) {
        return std::nullopt;
    }
    return adopt(Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size())), true);
}

std::optional<Ed25519Key> Ed25519Key::fromPublicKey(ByteView publicKey)
{
    if (publicKey.size() != keyLength) {
        return std::nullopt;
    }
    return adopt(Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size())),
                 false);
}

std::optional<SecretBytes> Ed25519Key::privateKey() const
{
    if (!hasPrivateKey_) {
        return std::nullopt;
    }
    SecretBytes seed(keyLength);
    std::size_t length = seed.size();
    if (EVP_PKEY_get_raw_private_key(key_.get(), seed.data(), &length) != 1 || length != keyLength) {
        return std::nullopt;
    }
    return seed;
}

std::optional<Bytes> Ed25519Key::sign(ByteView message) const
{
    if (!hasPrivateKey_) {
        return std::nullopt;
    }
    DigestContext context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; naming one makes the
    // initialisation fail.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1) {
        return std::nullopt;
    }
    Bytes signature(signatureLength);
    std::size_t length = signature.size();
    // An empty view may carry a null pointer, so OpenSSL gets a valid address with length 0
    // instead.
    static const std::uint8_t none = 0;
    if (EVP_DigestSign(context.get(), signature.data(), &length, message.empty() ? &none : message.data(),
                       message.size()) != 1 ||
        length != signatureLength) {
        return std::nullopt;
    }
    return signature;
}

bool Ed25519Key::verify(ByteView message, ByteView signature) const
{
    if (signature.size() != signatureLength) {
        return false;
    }
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1) {
        return false;
    }
    static const std::uint8_t none = 0;
    // A mismatch gives 0 and other failures may give a negative value, so only exactly 1 counts as
    // verified.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            message.empty() ? &none : message.data(), message.size()) == 1;
}

}  // namespace desktop::airplay
