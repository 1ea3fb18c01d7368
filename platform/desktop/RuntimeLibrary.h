#pragma once

#include <dlfcn.h>

// Libraries opened when first needed rather than when the process starts, so
// that a rejected request does not pay for mapping them. A table type lists
// the functions it uses and fills them in `resolveFrom(void* library)` with
// `resolve`; a table with any function missing is not used at all, as if the
// library were missing.
namespace runtime_library {

// Looks `name` up in `library` and in the libraries it depends on.
template <typename Function>
bool resolve(void* library, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

// The one table for `soname`, the library mapped for the life of the process;
// null when the library or one of the table's functions is missing. Call it
// from a function-local static, which makes it once and thread-safe.
template <typename Table>
const Table* load(const char* soname)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static Table table;
    return table.resolveFrom(library) ? &table : nullptr;
}

}  // namespace runtime_library
