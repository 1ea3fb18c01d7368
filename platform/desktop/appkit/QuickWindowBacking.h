#pragma once

#include "platform/internal/WindowBacking.h"

#include <QPointer>

namespace desktop {

class QuickWindow;

// An NSWindow on the desktop: one QuickWindow, sized to the window's content
// rectangle (or smaller, to fit its screen), titled and coloured as the
// model says. The window system's close comes back to the model as
// windowWillClose. Main thread only.
class QuickWindowBacking final : public NSWindow::Backing {
public:
    explicit QuickWindowBacking(QuickWindow* window);
    ~QuickWindowBacking() override;

    // The model the window's events go to: its close, and its size for the
    // content view.
    void attach(NSWindow& model);

    void windowDidChange(NSWindow& window, Change change) override;
    void center(NSWindow& window) override;
    void orderFront(NSWindow& window) override;
    void close(NSWindow& window) override;
    bool isVisible() const override;
    void release() override;

    QuickWindow* window() const { return window_; }

private:
    QPointer<QuickWindow> window_;
};

}  // namespace desktop
