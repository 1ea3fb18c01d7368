/*
 * Keeps the first load's result, null included, for the whole process.
 */
#include "platform/desktop/engine/Libmpv.h"

namespace desktop {

const Libmpv* Libmpv::load()
{
    static const Libmpv* const loaded = loadRuntimeLibrary<Libmpv>("libmpv.so.2");
    return loaded;
}

}  // namespace desktop
