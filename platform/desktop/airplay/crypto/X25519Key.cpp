/*
 * Builds X25519 keys from random or given bytes and computes shared secrets with them. Both
 * factories end in adopt(), which refuses a null key and stores the public half, so an exchange
 * can send publicKey() and then pass the peer's to derive(). Private keys and shared secrets leave
 * only as SecretBytes.
 */
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include "platform/desktop/airplay/crypto/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace desktop::airplay {

X25519Key::X25519Key(Key key, const PublicKey& publicKey) : key_(std::move(key)), publicKey_(publicKey) {}

std::optional<X25519Key> X25519Key::adopt(Key key)
{
    if (!key) {
        return std::nullopt;
    }
    PublicKey publicKey{};
    std::size_t length = publicKey.size();
    // `length` goes in as the buffer's capacity and comes back as the bytes written, so it is
    // checked as well as the result.
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != publicKey.size()) {
        return std::nullopt;
    }
    return X25519Key(std::move(key), publicKey);
}

std::optional<X25519Key> X25519Key::generate()
{
    // Wiped on return, after OpenSSL has copied the bytes into the key.
    std::optional<SecretBytes> privateKey = randomBytes(keyLength);
    if (!privateKey) {
        return std::nullopt;
    }
    return fromPrivateKey(privateKey->view());
}

std::optional<X25519Key> X25519Key::fromPrivateKey(ByteView privateKey)
{
    if (privateKey.size() != keyLength) {
        return std::nullopt;
    }
    return adopt(Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size())));
}

std::optional<SecretBytes> X25519Key::privateKey() const
{
    SecretBytes key(keyLength);
    std::size_t length = key.size();
    if (EVP_PKEY_get_raw_private_key(key_.get(), key.data(), &length) != 1 || length != keyLength) {
        return std::nullopt;
    }
    return key;
}

std::optional<SecretBytes> X25519Key::derive(ByteView peerPublicKey) const
{
    if (peerPublicKey.size() != keyLength) {
        return std::nullopt;
    }
    Key peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
    OpenSslPointer<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    // The order is fixed: initialise the context for derivation, set the peer, then derive.
    if (!peer || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1) {
        return std::nullopt;
    }
    SecretBytes secret(keyLength);
    std::size_t length = secret.size();
    if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != keyLength) {
        return std::nullopt;
    }
    // OpenSSL refuses the all-zero result already; checked again so that the
    // guarantee does not rest on one library version.
    static const std::uint8_t zeros[keyLength] = {};
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the check tells nothing
    // about the secret. A peer key of small order gives zero whatever our private key is.
    if (CRYPTO_memcmp(secret.data(), zeros, keyLength) == 0) {
        return std::nullopt;
    }
    return secret;
}

}  // namespace desktop::airplay
