#pragma once

// OpenSSL's objects held by std::unique_ptr, each let go of by its own
// OpenSSL call, so that every early return frees what was made. One deleter
// serves them all; its calls are defined where OpenSSL's full headers are
// included, so that a header holding such a pointer needs only OpenSSL's type
// names. Big numbers are cleared as they are freed, since SRP's are secrets.
// Plain values; an object is used by one thread at a time.

#include <openssl/types.h>

#include <memory>

namespace desktop::airplay {

struct OpenSslFree {
    void operator()(EVP_CIPHER_CTX* context) const;
    void operator()(EVP_MD_CTX* context) const;
    void operator()(EVP_KDF* kdf) const;
    void operator()(EVP_KDF_CTX* context) const;
    void operator()(EVP_PKEY* key) const;
    void operator()(EVP_PKEY_CTX* context) const;
    void operator()(BN_CTX* context) const;
    void operator()(BIGNUM* number) const;
};

template <typename Object>
using OpenSslPointer = std::unique_ptr<Object, OpenSslFree>;

}  // namespace desktop::airplay
