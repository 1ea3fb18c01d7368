#pragma once

// Overwriting secret bytes that live, for a moment, outside SecretBytes: the
// UTF-8 of what the person typed, credentials on their way to or from the
// store or in their text form, a password copied for a Digest answer. Each
// is zeroed (OPENSSL_cleanse, which the optimiser may not drop) and emptied.
//
// A QByteArray's buffer may be shared with other copies: then it is only let
// go of, since zeroing it would first detach a copy of its own just to zero
// that, and the bytes are the other holders' to wipe. That one is defined
// with the desktop layer (Wipe.cpp); the plain-data code needs no Qt for the
// other. Plain functions; any thread, one holder at a time.

#include <openssl/crypto.h>

#include <string>

class QByteArray;

namespace desktop::airplay {

inline void wipe(std::string& text)
{
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

void wipe(QByteArray& bytes);

}  // namespace desktop::airplay
