/*
 * Wraps OpenSSL's random, hash, key derivation and cipher calls; those that can fail return
 * nothing when a check or an OpenSSL call does. The cipher functions check their sizes, let
 * startCipher() set the key and IV, and pass the data through runCipher(). The AEAD ones then
 * finish the context and append or verify the tag. Nothing is carried from one call to the next:
 * each sets up a context of its own.
 */
#include "platform/desktop/airplay/crypto/Crypto.h"

#include "platform/desktop/airplay/crypto/OpenSslPointers.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>

namespace desktop::airplay {

namespace {

using CipherContext = OpenSslPointer<EVP_CIPHER_CTX>;

// OpenSSL's cipher and random calls take lengths as int; a larger size_t would change its value in
// the cast.
bool fitsInt(std::size_t length)
{
    return length <= static_cast<std::size_t>(INT_MAX);
}

// Feeds the parts in order into one context, so the hash is that of their concatenation without
// joining them: {"ab", "c"} hashes like {"abc"}. Empty parts are skipped, as their data() may be
// null.
std::optional<Bytes> digest(const EVP_MD* algorithm, std::initializer_list<ByteView> parts)
{
    OpenSslPointer<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        return std::nullopt;
    }
    for (const ByteView part : parts) {
        if (!part.empty() && EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) {
            return std::nullopt;
        }
    }
    Bytes output(static_cast<std::size_t>(EVP_MD_get_size(algorithm)));
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), output.data(), &length) != 1 || length != output.size()) {
        return std::nullopt;
    }
    return output;
}

// Encrypts or decrypts `input` with an AEAD or stream cipher whose IV length
// may be set; for AEADs the AAD goes first.
bool runCipher(EVP_CIPHER_CTX* context, ByteView aad, ByteView input, std::uint8_t* output)
{
    // A null output tells OpenSSL that the bytes are AAD, to be authenticated but not written.
    // Callers must have checked both sizes with fitsInt() and given `output` room for input.size()
    // bytes.
    int length = 0;
    if (!aad.empty() && EVP_CipherUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) {
        return false;
    }
    // The ciphers used here give one byte out for each byte in, so any other length is treated as
    // a failure.
    if (!input.empty() &&
        (EVP_CipherUpdate(context, output, &length, input.data(), static_cast<int>(input.size())) != 1 ||
         static_cast<std::size_t>(length) != input.size())) {
        return false;
    }
    return true;
}

CipherContext startCipher(const EVP_CIPHER* cipher, bool encrypt, ByteView key, ByteView iv, bool setIvLength)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    // Set up in two steps: the cipher alone first, the key and IV last, because the IV length has
    // to be settled before the IV is read.
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1) {
        return nullptr;
    }
    if (setIvLength &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1) {
        return nullptr;
    }
    // OpenSSL takes the key and IV as bare pointers and reads as many bytes as the cipher expects,
    // so a shorter view would be read past its end.
    if (static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(context.get())) != key.size() ||
        static_cast<std::size_t>(EVP_CIPHER_CTX_get_iv_length(context.get())) != iv.size()) {
        return nullptr;
    }
    if (EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        return nullptr;
    }
    return context;
}

}  // namespace

std::optional<SecretBytes> randomBytes(std::size_t length)
{
    SecretBytes bytes(length);
    // A length of 0 gives an empty result without asking OpenSSL for anything.
    if (length > 0 && (!fitsInt(length) || RAND_priv_bytes(bytes.data(), static_cast<int>(length)) != 1)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<Bytes> sha512(std::initializer_list<ByteView> parts)
{
    return digest(EVP_sha512(), parts);
}

std::optional<Bytes> sha1(std::initializer_list<ByteView> parts)
{
    return digest(EVP_sha1(), parts);
}

std::optional<SecretBytes> hkdfSha512(ByteView key, ByteView salt, ByteView info, std::size_t length)
{
    OpenSslPointer<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    if (!kdf) {
        return std::nullopt;
    }
    OpenSslPointer<EVP_KDF_CTX> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context || length == 0) {
        return std::nullopt;
    }
    // OpenSSL takes the parameters through non-const pointers but only reads them.
    char digestName[] = "SHA512";
    // An empty view may have a null data(); OpenSSL then gets this address with length 0 instead
    // of a null pointer.
    static const std::uint8_t none = 0;
    const auto pointer = [](ByteView bytes) {
        return const_cast<std::uint8_t*>(bytes.empty() ? &none : bytes.data());
    };
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, pointer(key), key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, pointer(salt), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, pointer(info), info.size()),
        OSSL_PARAM_construct_end(),
    };
    SecretBytes output(length);
    if (EVP_KDF_derive(context.get(), output.data(), length, parameters) != 1) {
        return std::nullopt;
    }
    return output;
}

std::optional<Bytes> chacha20Poly1305Seal(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext)
{
    if (key.size() != chachaKeyLength || nonce.size() != chachaNonceLength || !fitsInt(aad.size()) ||
        !fitsInt(plaintext.size())) {
        return std::nullopt;
    }
    CipherContext context = startCipher(EVP_chacha20_poly1305(), true, key, nonce, true);
    // The ciphertext comes first and the tag directly after it: 10 bytes of plaintext give 10 +
    // aeadTagLength bytes.
    Bytes output(plaintext.size() + aeadTagLength);
    int length = 0;
    if (!context || !runCipher(context.get(), aad, plaintext, output.data()) ||
        EVP_CipherFinal_ex(context.get(), output.data() + plaintext.size(), &length) != 1 || length != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, aeadTagLength, output.data() + plaintext.size()) != 1) {
        return std::nullopt;
    }
    return output;
}

std::optional<SecretBytes> chacha20Poly1305Open(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertextAndTag)
{
    // The check against aeadTagLength also keeps the subtraction below from wrapping around on an
    // input shorter than a tag.
    if (key.size() != chachaKeyLength || nonce.size() != chachaNonceLength || ciphertextAndTag.size() < aeadTagLength ||
        !fitsInt(aad.size()) || !fitsInt(ciphertextAndTag.size())) {
        return std::nullopt;
    }
    const ByteView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - aeadTagLength);
    Bytes tag(ciphertextAndTag.end() - aeadTagLength, ciphertextAndTag.end());
    CipherContext context = startCipher(EVP_chacha20_poly1305(), false, key, nonce, true);
    SecretBytes plaintext(ciphertext.size());
    int length = 0;
    // The tag has to be set before the final call, which is what compares it. Until that succeeds
    // the plaintext is unverified, so a mismatch returns nothing instead of the decrypted bytes.
    if (!context || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, aeadTagLength, tag.data()) != 1 ||
        !runCipher(context.get(), aad, ciphertext, plaintext.data()) ||
        EVP_CipherFinal_ex(context.get(), plaintext.data() + ciphertext.size(), &length) != 1) {
        return std::nullopt;
    }
    return plaintext;
}

std::array<std::uint8_t, chachaNonceLength> labelNonce(const char (&label)[9])
{
    // The first four bytes stay zero and the label fills bytes 4 to 11. The parameter type holds
    // eight characters and the terminating zero, which is not copied: "abcdefgh" puts 'a' at 4 and
    // 'h' at 11.
    std::array<std::uint8_t, chachaNonceLength> nonce{};
    for (std::size_t at = 0; at < 8; ++at) {
        nonce[4 + at] = static_cast<std::uint8_t>(label[at]);
    }
    return nonce;
}

std::optional<Bytes> aes128GcmSeal(ByteView key, ByteView iv, ByteView plaintext)
{
    if (key.size() != 16 || iv.empty() || !fitsInt(plaintext.size())) {
        return std::nullopt;
    }
    // The IV may have any length but zero; startCipher() sets the cipher to the length given.
    CipherContext context = startCipher(EVP_aes_128_gcm(), true, key, iv, true);
    Bytes output(plaintext.size() + aeadTagLength);
    int length = 0;
    if (!context || !runCipher(context.get(), {}, plaintext, output.data()) ||
        EVP_CipherFinal_ex(context.get(), output.data() + plaintext.size(), &length) != 1 || length != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, aeadTagLength, output.data() + plaintext.size()) != 1) {
        return std::nullopt;
    }
    return output;
}

// Encrypts and decrypts alike, as counter mode XORs the data with a keystream. There is no padding
// and no tag, so no final call is needed.
std::optional<Bytes> aes128Ctr(ByteView key, ByteView iv, std::size_t skipped, ByteView data)
{
    if (key.size() != 16 || iv.size() != 16 || !fitsInt(skipped) || !fitsInt(data.size())) {
        return std::nullopt;
    }
    CipherContext context = startCipher(EVP_aes_128_ctr(), true, key, iv, false);
    if (!context) {
        return std::nullopt;
    }
    // Running zeros through the cipher uses up the first `skipped` keystream bytes. With 20, the
    // first 16-byte block and 4 bytes of the second are spent, and `data` starts at the second
    // block's fifth byte.
    if (skipped > 0) {
        const Bytes zeros(skipped);
        Bytes discarded(skipped);
        if (!runCipher(context.get(), {}, zeros, discarded.data())) {
            return std::nullopt;
        }
    }
    Bytes output(data.size());
    if (!runCipher(context.get(), {}, data, output.data())) {
        return std::nullopt;
    }
    return output;
}

bool constantTimeEqual(ByteView first, ByteView second)
{
    // The time taken can depend on the lengths but not on where the contents differ. Two empty
    // views are equal, and their possibly null pointers are not passed on.
    return first.size() == second.size() && (first.empty() || CRYPTO_memcmp(first.data(), second.data(), first.size()) == 0);
}

}  // namespace desktop::airplay
