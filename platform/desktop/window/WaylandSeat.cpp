#include "platform/desktop/window/WaylandSeat.h"

#include <cstdlib>
#include <cstring>
#include <wayland-client.h>

namespace desktop {

namespace {

// Qt takes Wayland when told to, or by default when a Wayland display is named
// (which may still fall back to xcb; then the probe was merely wasted).
bool qtMayChooseWayland()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return std::strstr(platform, "wayland") != nullptr;
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && *display != '\0') || (session != nullptr && std::strcmp(session, "wayland") == 0);
}

void noteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void forgetGlobal(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{noteGlobal, forgetGlobal};

}  // namespace

void avoidSeatlessInputContext()
{
    if (!qtMayChooseWayland()) {
        return;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return;  // Qt will not get one either, and falls back to xcb
    }
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (answered && !seat) {
        setenv("QT_IM_MODULE", "compose", 1);
    }
}

}  // namespace desktop
