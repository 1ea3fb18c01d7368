#include "platform/desktop/airplay/credentials/Libsecret.h"

const Libsecret* Libsecret::load()
{
    static const Libsecret* const loaded = runtime_library::load<Libsecret>("libsecret-1.so.0");
    return loaded;
}
