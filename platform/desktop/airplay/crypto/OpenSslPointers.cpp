/*
 * Maps each OpenSSL type to its release call; overload resolution on the pointer type picks the
 * right one when a unique_ptr lets go.
 */
#include "platform/desktop/airplay/crypto/OpenSslPointers.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace desktop::airplay {

void OpenSslFree::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

void OpenSslFree::operator()(EVP_MD_CTX* context) const
{
    EVP_MD_CTX_free(context);
}

void OpenSslFree::operator()(EVP_KDF* kdf) const
{
    EVP_KDF_free(kdf);
}

void OpenSslFree::operator()(EVP_KDF_CTX* context) const
{
    EVP_KDF_CTX_free(context);
}

// Drops one reference; the key itself goes once contexts made from it have let go too.
void OpenSslFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

void OpenSslFree::operator()(EVP_PKEY_CTX* context) const
{
    EVP_PKEY_CTX_free(context);
}

void OpenSslFree::operator()(BN_CTX* context) const
{
    BN_CTX_free(context);
}

void OpenSslFree::operator()(BIGNUM* number) const
{
    BN_clear_free(number);
}

}  // namespace desktop::airplay
