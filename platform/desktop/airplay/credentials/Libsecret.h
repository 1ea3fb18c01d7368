#pragma once

// GLib's headers name struct members `signals`, which Qt defines as a macro:
// include this before any Qt header.
#include <libsecret/secret.h>

#include "platform/desktop/process/RuntimeLibrary.h"

namespace desktop::airplay {

// libsecret, and the GIO and GObject it brings, opened the first time a
// pairing is stored, looked up or forgotten rather than when the process
// starts: mapping them (GIO, GObject, libmount, libselinux, libffi and more)
// cost a rejected request 2-3 ms, a tenth of its time. GLib itself is mapped
// anyway, for Qt's event dispatcher, and is linked as usual. Only the
// functions listed here are used; each has the signature of its declaration
// in the libraries' headers.
struct Libsecret {
#define TORMALUNE_LIBSECRET_FUNCTIONS(X)                                                                         \
    X(secret_password_storev_binary)                                                                              \
    X(secret_password_store_finish)                                                                               \
    X(secret_password_lookupv)                                                                                    \
    X(secret_password_lookup_binary_finish)                                                                       \
    X(secret_password_clearv)                                                                                     \
    X(secret_password_clear_finish)                                                                               \
    X(secret_value_new)                                                                                           \
    X(secret_value_get)                                                                                           \
    X(secret_value_unref)                                                                                         \
    X(g_bus_get)                                                                                                  \
    X(g_bus_get_finish)                                                                                           \
    X(g_dbus_connection_set_exit_on_close)                                                                        \
    X(g_dbus_connection_call)                                                                                     \
    X(g_dbus_connection_call_finish)                                                                              \
    X(g_cancellable_new)                                                                                          \
    X(g_cancellable_cancel)                                                                                       \
    X(g_object_unref)

    TORMALUNE_RUNTIME_TABLE(TORMALUNE_LIBSECRET_FUNCTIONS)

    // The process-wide table, opening the library on first use; null when it
    // or one of its functions is missing. Any thread.
    static const Libsecret* load();
};

}  // namespace desktop::airplay
