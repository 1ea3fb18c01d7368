/*
 * Keeps an idle inhibitor on the window's current Wayland surface for as long as a hold is wanted.
 * attach() binds the compositor's manager on a private event queue and yields an object only if
 * that worked. From then on setHeld() and the window's visibility changes both end in sync(),
 * which compares the surface that should carry the inhibitor with the one that does and replaces
 * the inhibitor when they differ. Teardown runs from the inhibitor back to the queue.
 */
#include "platform/desktop/awake/WaylandIdleInhibitor.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstring>

namespace desktop {

namespace {

void noteGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    // `data` is the address of a local in attach(), so this queue may be dispatched only while
    // attach() is still running.
    auto** manager = static_cast<zwp_idle_inhibit_manager_v1**>(data);
    if (*manager == nullptr && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        *manager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}

// Removals are ignored, but libwayland calls through the listener table, so the slot needs a
// function.
void forgetGlobal(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{noteGlobal, forgetGlobal};

wl_surface* surfaceOf(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // handle() is null until the platform window has been created; before that there is no surface
    // to ask for.
    if (native == nullptr || window == nullptr || window->handle() == nullptr) {
        return nullptr;
    }
    return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
}

}  // namespace

std::unique_ptr<WaylandIdleInhibitor> WaylandIdleInhibitor::attach(QWindow* window)
{
    if (window == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native == nullptr ? nullptr
                                      : static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) {
        return nullptr;
    }
    wl_event_queue* queue = wl_display_create_queue(display);
    // A wrapper on our queue, so that the registry is made on it: made on
    // Qt's, its first events could be dispatched there before we moved it.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    // The registry took over the wrapper's queue when it was created and keeps it, so the wrapper
    // has done its work.
    wl_proxy_wrapper_destroy(wrapper);
    zwp_idle_inhibit_manager_v1* manager = nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &manager);
    // The compositor announces its globals before it answers the round trip, so a manager still
    // null afterwards means the protocol is not offered or the connection failed. The listener has
    // to be in place before this call.
    wl_display_roundtrip_queue(display, queue);
    if (manager == nullptr) {
        // The registry goes before the queue it is attached to, here as in the destructor.
        wl_registry_destroy(registry);
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    return std::unique_ptr<WaylandIdleInhibitor>(new WaylandIdleInhibitor(window, display, queue, registry, manager));
}

WaylandIdleInhibitor::WaylandIdleInhibitor(QWindow* window, wl_display* display, wl_event_queue* queue,
                                           wl_registry* registry, zwp_idle_inhibit_manager_v1* manager)
    : window_(window), display_(display), queue_(queue), registry_(registry), manager_(manager),
      connections_(std::make_unique<QObject>())
{
    // A window shown again has a new surface, and one not yet shown none:
    // the inhibitor follows.
    QObject::connect(window, &QWindow::visibleChanged, connections_.get(), [this] { sync(); });
}

WaylandIdleInhibitor::~WaylandIdleInhibitor()
{
    // Deleting the context object cuts the visibleChanged connection, so sync() cannot run on an
    // object that is being taken apart.
    connections_.reset();
    if (inhibitor_ != nullptr) {
        zwp_idle_inhibitor_v1_destroy(inhibitor_);
    }
    zwp_idle_inhibit_manager_v1_destroy(manager_);
    wl_registry_destroy(registry_);
    // Sends the destroy requests now; they would otherwise wait in the connection's buffer.
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
}

void WaylandIdleInhibitor::setHeld(bool held)
{
    held_ = held;
    sync();
}

void WaylandIdleInhibitor::sync()
{
    // Null when nothing is held, the window is gone or it is hidden. A held window that gets
    // hidden thus loses its inhibitor through the same path as setHeld(false).
    wl_surface* surface = held_ && window_ != nullptr && window_->isVisible() ? surfaceOf(window_) : nullptr;
    if (surface == surface_) {
        return;
    }
    if (inhibitor_ != nullptr) {
        zwp_idle_inhibitor_v1_destroy(inhibitor_);
        inhibitor_ = nullptr;
    }
    surface_ = surface;
    if (surface_ != nullptr) {
        inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, surface_);
    }
    // Qt flushes only when it next sends something of its own.
    wl_display_flush(display_);
}

}  // namespace desktop
