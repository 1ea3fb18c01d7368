#pragma once

#include <QDBusObjectPath>
#include <QObject>

#include <cstdint>

class QDBusPendingCallWatcher;

namespace desktop {

// The desktop's inhibit service on the session bus, holding off idleness (the
// screen saver, blanking, locking for idleness) while held: the XDG desktop
// portal's Inhibit where it runs (GNOME, KDE and most desktops), else
// org.freedesktop.ScreenSaver's Inhibit. Neither is started by bus
// activation: only a service already running is asked. Both end the
// inhibition by themselves when the helper leaves the bus.
//
// Asynchronous: the main thread never waits for the bus. A hold asked for
// while the answer to an earlier request is on its way is sent once that
// answer is in, so the last wish always wins. unavailable() comes once, when
// no such service runs or the bus cannot be reached; nothing is held then.
//
// Main thread only; on Qt's own session bus connection.
class SessionBusInhibitor final : public QObject {
    Q_OBJECT

public:
    SessionBusInhibitor();
    ~SessionBusInhibitor() override;

    void setHeld(bool held);

    // What the inhibit request says, as desktops show it.
    static constexpr const char* kReason = "Playing a video";

signals:
    void unavailable();

private:
    enum class Service { Unknown, Probing, Portal, ScreenSaver, None };

    void probe(Service candidate);
    void sync();
    void inhibit();
    void release();
    void giveUp();

    Service service_ = Service::Unknown;
    bool wanted_ = false;
    bool inFlight_ = false;
    bool held_ = false;
    QDBusObjectPath request_;  // the portal's: closing it ends the inhibition
    std::uint32_t cookie_ = 0;  // org.freedesktop.ScreenSaver's
};

}  // namespace desktop
