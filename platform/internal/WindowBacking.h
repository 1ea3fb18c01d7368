#pragma once

#include "platform/NSWindow.h"

// What puts an NSWindow on a screen. The model lives in NSWindow and is
// shared by every implementation of the platform; each supplies a backing
// that mirrors the model's changes onto its toolkit (or, for the test double,
// records them). Main thread only.
class NSWindow::Backing {
public:
    // What changed in the model.
    enum class Change { Title, BackgroundColor, Delegate, ReleasedWhenClosed };

    virtual ~Backing() = default;
    virtual void windowDidChange(NSWindow& window, Change change) = 0;
    virtual void center(NSWindow& window) = 0;
    virtual void orderFront(NSWindow& window) = 0;
    // Closes the window; the backing then calls windowWillClose() on it,
    // now or when the window system does close it.
    virtual void close(NSWindow& window) = 0;
    virtual bool isVisible() const = 0;
    // The window closed and is released when closed: its on-screen
    // resources go now.
    virtual void release() = 0;
};
