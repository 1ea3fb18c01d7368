/*
 * Loads libmpv once per process, keeping the result even when it is null, and looks up its
 * functions by name.
 */
#include "Libmpv.h"

#include "RuntimeLibrary.h"

const Libmpv* Libmpv::load()
{
    static const Libmpv* const loaded = runtime_library::load<Libmpv>("libmpv.so.2");
    return loaded;
}

bool Libmpv::resolveFrom(void* library)
{
    bool complete = true;
// `complete` comes last so that resolve still runs for the remaining names after one fails.
#define TORMALUNE_LIBMPV_RESOLVE(name) complete = runtime_library::resolve(library, #name, name) && complete;
    TORMALUNE_LIBMPV_FUNCTIONS(TORMALUNE_LIBMPV_RESOLVE)
#undef TORMALUNE_LIBMPV_RESOLVE
    return complete;
}
