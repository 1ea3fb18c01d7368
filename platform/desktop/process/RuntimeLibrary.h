#pragma once

#include <dlfcn.h>

namespace desktop {

// Libraries opened when first needed rather than when the process starts, so
// that a rejected request does not pay for mapping them. A table type names
// the functions it uses in an X-macro list and says
// TORMALUNE_RUNTIME_TABLE(list) in its body: one member per function, typed
// as its declaration in the library's header, and `resolveFrom`, which fills
// them. A table with any function missing is not used at all, as if the
// library were missing.

// Looks `name` up in `library` and in the libraries it depends on.
template <typename Function>
bool resolveRuntimeFunction(void* library, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

// The one table for `soname`, the library mapped for the life of the process;
// null when the library or one of the table's functions is missing. Call it
// from a function-local static, which makes it once and thread-safe.
template <typename Table>
const Table* loadRuntimeLibrary(const char* soname)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static Table table;
    return table.resolveFrom(library) ? &table : nullptr;
}


#define TORMALUNE_RUNTIME_TABLE(LIST)                                                                             \
    LIST(TORMALUNE_RUNTIME_MEMBER)                                                                                \
    bool resolveFrom(void* library)                                                                               \
    {                                                                                                             \
        bool complete = true;                                                                                     \
        LIST(TORMALUNE_RUNTIME_RESOLVE)                                                                           \
        return complete;                                                                                          \
    }
#define TORMALUNE_RUNTIME_MEMBER(name) decltype(&::name) name = nullptr;
#define TORMALUNE_RUNTIME_RESOLVE(name) complete = ::desktop::resolveRuntimeFunction(library, #name, name) && complete;

}  // namespace desktop
