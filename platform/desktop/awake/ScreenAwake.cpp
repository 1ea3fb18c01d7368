/*
 * Passes the wish to keep the display awake to one of three mechanisms. The first setWanted(true)
 * makes choose() pick one, and apply() hands wanted_ to whichever pointer is set. If the session
 * bus proves to have no usable service, the choice moves on to X11.
 */
#include "platform/desktop/awake/ScreenAwake.h"

#include "platform/desktop/awake/SessionBusInhibitor.h"
#include "platform/desktop/awake/WaylandIdleInhibitor.h"
#include "platform/desktop/awake/X11ScreenSaverReset.h"
#include "platform/desktop/process/SessionBus.h"

#include <QGuiApplication>
#include <QWindow>

namespace desktop {

ScreenAwake::ScreenAwake(QWindow* window, QObject* parent) : QObject(parent), window_(window) {}

ScreenAwake::~ScreenAwake() = default;

void ScreenAwake::setWanted(bool wanted)
{
    if (wanted == wanted_) {
        return;
    }
    wanted_ = wanted;
    if (!chosen_ && wanted_) {
        choose();
    }
    apply();
}

void ScreenAwake::choose()
{
    chosen_ = true;
    wayland_ = WaylandIdleInhibitor::attach(window_);
    if (wayland_ != nullptr) {
        return;
    }
    if (sessionBusReachable()) {
        sessionBus_ = std::make_unique<SessionBusInhibitor>();
        // Queued, because the slot destroys the sender: a direct call would delete the inhibitor
        // while it is still emitting.
        connect(sessionBus_.get(), &SessionBusInhibitor::unavailable, this, &ScreenAwake::fallBackFromSessionBus,
                Qt::QueuedConnection);
        return;
    }
    x11_ = X11ScreenSaverReset::attach();
}

// No inhibit service on the bus: on X11, the screen saver is reset instead.
void ScreenAwake::fallBackFromSessionBus()
{
    sessionBus_.reset();
    x11_ = X11ScreenSaverReset::attach();
    // The wish may have changed while the bus was being asked, so the present value is handed on.
    apply();
}

void ScreenAwake::apply()
{
    if (wayland_ != nullptr) {
        wayland_->setHeld(wanted_);
    } else if (sessionBus_ != nullptr) {
        sessionBus_->setHeld(wanted_);
    } else if (x11_ != nullptr) {
        x11_->setHeld(wanted_);
    }
}

}  // namespace desktop
