/*
 * Keeps a window's title, colour, delegate and close flag, and leaves showing, centring and
 * closing to the backing. Setters store the value before they name the change, so the backing can
 * read the new value from the window it is handed.
 */
#include "platform/NSWindow.h"

#include "platform/internal/WindowBacking.h"

NSWindow::NSWindow(NSWindowStyleMask style, std::shared_ptr<NSView> contentView, std::unique_ptr<Backing> backing)
    : styleMask_(style), contentView_(std::move(contentView)), backing_(std::move(backing))
{
}

NSWindow::~NSWindow()
{
    // The views go before what draws them.
    contentView_.reset();
    backing_.reset();
}

void NSWindow::setTitle(const std::string& title)
{
    title_ = title;
    backing_->windowDidChange(*this, Backing::Change::Title);
}

void NSWindow::setBackgroundColor(NSColor color)
{
    backgroundColor_ = color;
    backing_->windowDidChange(*this, Backing::Change::BackgroundColor);
}

void NSWindow::setDelegate(NSWindowDelegate* delegate)
{
    delegate_ = delegate;
    backing_->windowDidChange(*this, Backing::Change::Delegate);
}

void NSWindow::setReleasedWhenClosed(bool flag)
{
    releasedWhenClosed_ = flag;
    backing_->windowDidChange(*this, Backing::Change::ReleasedWhenClosed);
}

void NSWindow::center()
{
    backing_->center(*this);
}

void NSWindow::makeKeyAndOrderFront()
{
    backing_->orderFront(*this);
}

void NSWindow::close()
{
    backing_->close(*this);
}

bool NSWindow::isVisible() const
{
    return backing_->isVisible();
}

// The flag is read after the delegate returns, so a delegate that calls setReleasedWhenClosed from
// here still decides whether the backing is released.
void NSWindow::windowWillClose()
{
    if (delegate_ != nullptr) {
        delegate_->windowWillClose(NSNotification{"NSWindowWillCloseNotification"});
    }
    if (releasedWhenClosed_) {
        backing_->release();
    }
}
