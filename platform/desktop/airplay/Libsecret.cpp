/*
 * Loads libsecret at run time, once per process; resolveFrom() tries every listed function even
 * after one is missing, and succeeds only with all.
 */
#include "Libsecret.h"

#include "RuntimeLibrary.h"

const Libsecret* Libsecret::load()
{
    static const Libsecret* const loaded = runtime_library::load<Libsecret>("libsecret-1.so.0");
    return loaded;
}

bool Libsecret::resolveFrom(void* library)
{
    bool complete = true;
#define TORMALUNE_LIBSECRET_RESOLVE(name) complete = runtime_library::resolve(library, #name, name) && complete;
    TORMALUNE_LIBSECRET_FUNCTIONS(TORMALUNE_LIBSECRET_RESOLVE)
#undef TORMALUNE_LIBSECRET_RESOLVE
    return complete;
}
