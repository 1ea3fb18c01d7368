#pragma once

#include "platform/NSColor.h"
#include "platform/NSGeometry.h"
#include "platform/NSNotification.h"
#include "platform/NSObject.h"
#include "platform/NSView.h"

#include <memory>
#include <string>

// Receives the window's events, on the main thread.
class NSWindowDelegate {
public:
    // Delivered when the window is about to close; closing is never refused.
    virtual void windowWillClose(const NSNotification& notification) = 0;

protected:
    ~NSWindowDelegate() = default;
};

using NSWindowStyleMask = unsigned;
inline constexpr NSWindowStyleMask NSWindowStyleMaskBorderless = 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskTitled = 1;
inline constexpr NSWindowStyleMask NSWindowStyleMaskClosable = 2;
inline constexpr NSWindowStyleMask NSWindowStyleMaskMiniaturizable = 4;
inline constexpr NSWindowStyleMask NSWindowStyleMaskResizable = 8;

enum class NSBackingStoreType : unsigned {
    NSBackingStoreRetained = 0,
    NSBackingStoreNonretained = 1,
    NSBackingStoreBuffered = 2,
};

// A top-level window. Its content view fills the content area, follows the
// window's size and resizes its subviews by their masks. Main thread only.
//
// The model (title, colour, delegate, release on close, style, content view)
// is kept here and is the same for every implementation of the platform, as
// NSView's frame model is; what puts the window on a screen is the
// implementation's backing (see platform/internal/WindowBacking.h).
//
// Ownership: the creator owns the window. When released-when-closed is on (the
// default), closing also destroys the window's on-screen resources and the
// object is inert afterwards; when it is off, closing only hides the window.
class NSWindow final : public NSObject {
public:
    class Backing;

    static std::shared_ptr<NSWindow> initWithContentRect(NSRect contentRect, NSWindowStyleMask style,
                                                         NSBackingStoreType backing, bool defer);

    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }

    void setBackgroundColor(NSColor color);
    NSColor backgroundColor() const { return backgroundColor_; }

    // The window does not own its delegate.
    void setDelegate(NSWindowDelegate* delegate);
    NSWindowDelegate* delegate() const { return delegate_; }

    void setReleasedWhenClosed(bool flag);
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }

    NSWindowStyleMask styleMask() const { return styleMask_; }
    std::shared_ptr<NSView> contentView() const { return contentView_; }

    // Places the window in the middle of the screen.
    void center();
    // Shows the window in front and makes it the key window (no sender).
    void makeKeyAndOrderFront();
    // Closes the window as its close button does: windowWillClose, then hide.
    void close();
    bool isVisible() const;

    // For the implementation: the window is closing, by close() or by the
    // window system (its close button): the delegate hears windowWillClose,
    // then a window released when closed lets its on-screen resources go.
    void windowWillClose();

    NSWindow(NSWindowStyleMask style, std::shared_ptr<NSView> contentView, std::unique_ptr<Backing> backing);
    ~NSWindow() override;
    Backing& backing() const { return *backing_; }

private:
    std::string title_;
    NSColor backgroundColor_;
    NSWindowDelegate* delegate_ = nullptr;
    bool releasedWhenClosed_ = true;
    NSWindowStyleMask styleMask_ = 0;
    std::shared_ptr<NSView> contentView_;
    std::unique_ptr<Backing> backing_;
};
