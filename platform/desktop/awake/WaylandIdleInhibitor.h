#pragma once

#include <QPointer>

#include <memory>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace desktop {

// The Wayland idle-inhibit protocol (zwp_idle_inhibit_manager_v1) on one
// window's surface: while held, the compositor neither blanks nor locks the
// screen for idleness as long as that surface is visible.
//
// Its own event queue on Qt's connection, so that binding the manager
// dispatches nothing of Qt's; the requests it sends have no events.
// Main thread only.
class WaylandIdleInhibitor final {
public:
    // Null where `window` is not on Wayland or the compositor does not offer
    // the protocol. One round trip to the compositor.
    static std::unique_ptr<WaylandIdleInhibitor> attach(QWindow* window);
    ~WaylandIdleInhibitor();

    WaylandIdleInhibitor(const WaylandIdleInhibitor&) = delete;
    WaylandIdleInhibitor& operator=(const WaylandIdleInhibitor&) = delete;

    void setHeld(bool held);

private:
    WaylandIdleInhibitor(QWindow* window, wl_display* display, wl_event_queue* queue, wl_registry* registry,
                         zwp_idle_inhibit_manager_v1* manager);
    void sync();

    QPointer<QWindow> window_;
    wl_display* display_;
    wl_event_queue* queue_;
    wl_registry* registry_;
    zwp_idle_inhibit_manager_v1* manager_;
    zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
    // The surface the inhibitor is on: Qt makes a new one when a window is
    // hidden and shown again.
    wl_surface* surface_ = nullptr;
    bool held_ = false;
    std::unique_ptr<QObject> connections_;
};

}  // namespace desktop
