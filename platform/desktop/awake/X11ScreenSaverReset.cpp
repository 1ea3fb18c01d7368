/*
 * Holds off the X server's screen saver by sending a reset at once and then on a timer while held.
 * attach() needs both Qt's X11 connection and the function table from the loaded libxcb, and gives
 * null if either is missing. The running timer is itself the record that a hold is on.
 */
#include "platform/desktop/awake/X11ScreenSaverReset.h"

#include "platform/desktop/process/RuntimeLibrary.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace desktop {

#define TORMALUNE_XCB_SCREEN_SAVER_FUNCTIONS(X) \
    X(xcb_force_screen_saver)                   \
    X(xcb_flush)

struct XcbScreenSaver {
    TORMALUNE_RUNTIME_TABLE(TORMALUNE_XCB_SCREEN_SAVER_FUNCTIONS)
};

namespace {

// Only the libxcb already mapped: without Qt's X11 backend there is nothing
// to reset.
const XcbScreenSaver* loadedXcb()
{
    // Looked up once per process, and a null answer is kept too: a libxcb loaded after the first
    // call goes unnoticed.
    static const XcbScreenSaver* const table = []() -> const XcbScreenSaver* {
        void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (library == nullptr) {
            return nullptr;
        }
        static XcbScreenSaver loaded;
        return loaded.resolveFrom(library) ? &loaded : nullptr;
    }();
    return table;
}

}  // namespace

std::unique_ptr<X11ScreenSaverReset> X11ScreenSaverReset::attach()
{
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
    const XcbScreenSaver* xcb = loadedXcb();
    if (connection == nullptr || xcb == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11ScreenSaverReset>(new X11ScreenSaverReset(connection, xcb));
}

X11ScreenSaverReset::X11ScreenSaverReset(xcb_connection_t* connection, const XcbScreenSaver* xcb)
    : connection_(connection), xcb_(xcb)
{
    timer_.setInterval(kIntervalMilliseconds);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    // No context object is needed: the timer is a member, so the connection ends with it.
    QObject::connect(&timer_, &QTimer::timeout, [this] { reset(); });
}

void X11ScreenSaverReset::setHeld(bool held)
{
    if (held == timer_.isActive()) {
        return;
    }
    if (held) {
        // The first timeout is ten seconds away; with 55 seconds already idle, a one-minute screen
        // saver would start before it.
        reset();
        timer_.start();
    } else {
        timer_.stop();
    }
}

void X11ScreenSaverReset::reset()
{
    xcb_->xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
    // xcb buffers requests, so without the flush the reset could sit unsent.
    xcb_->xcb_flush(connection_);
}

}  // namespace desktop
