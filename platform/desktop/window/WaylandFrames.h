#pragma once

#include <memory>

class QQuickWindow;
struct wl_display;


namespace desktop {

// Orders a Wayland window's frames after what the compositor has said, where
// Qt 6.4 and Mesa's software path would race it and keep window buffers they
// never use again (1.9 MiB each at 900x560, for the whole run):
//
// - A configure that has arrived is acked before the next frame is drawn. Qt
//   defers it while the render thread draws, so a frame asked for at the same
//   moment (an update requested while the first frame was drawn, say) is
//   committed un-acked. sway keeps the buffer it shows while it waits for the
//   ack, and the frame after needs a third buffer.
// - The compositor's answer to each commit is read before the next frame.
//   Mesa picks the next frame's buffer as that frame begins, from the releases
//   already read from the socket; one still unread makes it allocate another.
//
// Mesa's software path frees a spare buffer only when the window's size
// changes, so each race lost is memory kept until then.
class WaylandFrames {
public:
    // Null where `window` is not on a Wayland display. Main thread.
    static std::unique_ptr<WaylandFrames> attach(QQuickWindow* window);

    // Main thread, as an update request reaches the window, before the frame
    // it starts is polished: handles the events already read from the
    // compositor, and a configure they carry, as Qt would a moment later.
    void beforeUpdate();

private:
    WaylandFrames(QQuickWindow* window, wl_display* display) : window_(window), display_(display) {}

    QQuickWindow* window_;
    wl_display* display_;
};

}  // namespace desktop
