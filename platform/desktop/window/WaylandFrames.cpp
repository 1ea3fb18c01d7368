#include "platform/desktop/window/WaylandFrames.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>
#include <wayland-client.h>


namespace desktop {

std::unique_ptr<WaylandFrames> WaylandFrames::attach(QQuickWindow* window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native == nullptr ? nullptr
                                      : static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) {
        return nullptr;
    }
    // A queue of the render thread's own, so that the round trip dispatches
    // nothing of Qt's or Mesa's there: reading the socket is what puts Mesa's
    // releases in its queue, where it looks before picking a buffer. Held by
    // the connection, which outlives the render thread (it goes with the
    // window's QObject, after the scene graph has stopped).
    std::shared_ptr<wl_event_queue> queue(wl_display_create_queue(display), wl_event_queue_destroy);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [display, queue] {
            // The compositor answers a sync after the commit before it, so the
            // releases that commit brings are read by the time this returns.
            // It blocks no longer than Mesa's own wait at the next commit, and
            // returns at once once the connection is gone.
            wl_display_roundtrip_queue(display, queue.get());
        },
        Qt::DirectConnection);
    return std::unique_ptr<WaylandFrames>(new WaylandFrames(window, display));
}

void WaylandFrames::beforeUpdate()
{
    // Qt dispatches the compositor's events on this thread too; a configure
    // among them has Qt post itself the call that acks it, delivered here
    // rather than after the frame this update starts.
    if (wl_display_dispatch_pending(display_) < 0) {
        return;
    }
    if (auto* platformWindow = dynamic_cast<QObject*>(window_->handle())) {
        QCoreApplication::sendPostedEvents(platformWindow, QEvent::MetaCall);
    }
}

}  // namespace desktop
