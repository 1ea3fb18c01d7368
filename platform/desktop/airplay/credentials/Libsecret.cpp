/*
 * Opens libsecret once per process; later calls return the same result, even null.
 */
#include "platform/desktop/airplay/credentials/Libsecret.h"

namespace desktop::airplay {

const Libsecret* Libsecret::load()
{
    static const Libsecret* const loaded = loadRuntimeLibrary<Libsecret>("libsecret-1.so.0");
    return loaded;
}

}  // namespace desktop::airplay
