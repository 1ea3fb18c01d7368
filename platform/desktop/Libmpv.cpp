#include "Libmpv.h"

#include <dlfcn.h>

const Libmpv* Libmpv::load()
{
    static const Libmpv* const loaded = []() -> const Libmpv* {
        // The library stays mapped for the life of the process.
        void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static Libmpv table;
        bool complete = true;
#define TORMALUNE_LIBMPV_RESOLVE(name)                                                                           \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, #name));                                  \
    complete = complete && table.name != nullptr;
        TORMALUNE_LIBMPV_FUNCTIONS(TORMALUNE_LIBMPV_RESOLVE)
#undef TORMALUNE_LIBMPV_RESOLVE
        return complete ? &table : nullptr;
    }();
    return loaded;
}
