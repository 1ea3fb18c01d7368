#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWindow;

namespace desktop {

class SessionBusInhibitor;
class WaylandIdleInhibitor;
class X11ScreenSaverReset;

// Keeps one window's display awake while it is wanted (the video playing
// here), the way the desktop's own players do, and lets it sleep again the
// moment it is not. The means is chosen the first time it is wanted, best
// first:
// - on Wayland, the compositor's idle-inhibit protocol on the window's
//   surface, where the compositor offers it (it inhibits only while the
//   surface is visible, as it should);
// - otherwise the desktop's inhibit service on the session bus: the XDG
//   portal's Inhibit, or org.freedesktop.ScreenSaver; neither is started by
//   bus activation, and a session bus is never started either;
// - on X11 without either, the X server's screen saver (and its power saving)
//   is reset every few seconds, as players do.
// With none of them (Wayland without the protocol and without a bus) the
// display may sleep; nothing else can be done from a client.
//
// Main thread only. Costs nothing while not wanted: no timer, no request.
class ScreenAwake final : public QObject {
    Q_OBJECT

public:
    explicit ScreenAwake(QWindow* window, QObject* parent = nullptr);
    ~ScreenAwake() override;

    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }

private:
    void choose();
    void apply();
    void fallBackFromSessionBus();

    QPointer<QWindow> window_;
    bool wanted_ = false;
    bool chosen_ = false;
    std::unique_ptr<WaylandIdleInhibitor> wayland_;
    std::unique_ptr<SessionBusInhibitor> sessionBus_;
    std::unique_ptr<X11ScreenSaverReset> x11_;
};

}  // namespace desktop
