#include "platform/desktop/engine/Libmpv.h"

const Libmpv* Libmpv::load()
{
    static const Libmpv* const loaded = runtime_library::load<Libmpv>("libmpv.so.2");
    return loaded;
}
