/*
 * Zeroes a QByteArray's buffer when no other copy shares it, and empties the array either way.
 */
#include "platform/desktop/airplay/crypto/Wipe.h"

#include <QByteArray>

namespace desktop::airplay {

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) {
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

}  // namespace desktop::airplay
