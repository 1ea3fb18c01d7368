#pragma once

#include <QTimer>

#include <memory>

struct xcb_connection_t;

namespace desktop {

struct XcbScreenSaver;

// On X11 without an inhibit service: the X server's own screen saver (and
// its display power saving, which counts the same idle time) is reset every
// few seconds while held, as video players have long done. Reset rather than
// suspended: the suspension would outlive a helper that is killed, a reset
// does not.
//
// libxcb is the one Qt's X11 backend loaded; it is looked up, not linked, as
// the helper links no X library. Main thread only.
class X11ScreenSaverReset final {
public:
    // Seconds between resets: well inside the shortest screen-saver timeout
    // a desktop offers (one minute).
    static constexpr int kIntervalMilliseconds = 10000;

    // Null unless Qt runs on X11.
    static std::unique_ptr<X11ScreenSaverReset> attach();

    void setHeld(bool held);

private:
    X11ScreenSaverReset(xcb_connection_t* connection, const XcbScreenSaver* xcb);
    void reset();

    xcb_connection_t* connection_;
    const XcbScreenSaver* xcb_;
    QTimer timer_;
};

}  // namespace desktop
