#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

#include "platform/desktop/process/RuntimeLibrary.h"

namespace desktop {

// libmpv, loaded when the first player is created rather than when the process
// starts: its dependency tree (FFmpeg and the rest) costs a tenth of a second
// to map, which a rejected request must not pay. Only the functions listed
// here are used; each has the signature of its declaration in mpv's headers.
struct Libmpv {
#define TORMALUNE_LIBMPV_FUNCTIONS(X)                                                                            \
    X(mpv_create)                                                                                                 \
    X(mpv_create_client)                                                                                          \
    X(mpv_destroy)                                                                                                \
    X(mpv_free)                                                                                                   \
    X(mpv_get_property_string)                                                                                    \
    X(mpv_get_property)                                                                                           \
    X(mpv_free_node_contents)                                                                                     \
    X(mpv_set_property_string)                                                                                    \
    X(mpv_initialize)                                                                                             \
    X(mpv_terminate_destroy)                                                                                      \
    X(mpv_set_option_string)                                                                                      \
    X(mpv_set_property_async)                                                                                     \
    X(mpv_command_node_async)                                                                                     \
    X(mpv_request_log_messages)                                                                                   \
    X(mpv_observe_property)                                                                                       \
    X(mpv_wait_event)                                                                                             \
    X(mpv_set_wakeup_callback)                                                                                    \
    X(mpv_hook_add)                                                                                               \
    X(mpv_hook_continue)                                                                                          \
    X(mpv_stream_cb_add_ro)                                                                                       \
    X(mpv_render_context_create)                                                                                  \
    X(mpv_render_context_set_update_callback)                                                                     \
    X(mpv_render_context_update)                                                                                  \
    X(mpv_render_context_render)                                                                                  \
    X(mpv_render_context_report_swap)                                                                             \
    X(mpv_render_context_free)

    TORMALUNE_RUNTIME_TABLE(TORMALUNE_LIBMPV_FUNCTIONS)

    // The process-wide table, loading the library on first use (the engine's
    // start thread; a later call from any thread waits for that load); null
    // when the library or one of its functions is missing.
    static const Libmpv* load();
};

}  // namespace desktop
