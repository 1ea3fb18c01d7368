/*
 * Links one QuickWindow to its NSWindow model in both directions. Changes and commands from the
 * model become calls on the Qt window, while attach installs the callbacks that carry resizes and
 * closes back. The window sits in a QPointer, so the methods check for one that is already gone.
 */
#include "platform/desktop/appkit/QuickWindowBacking.h"

#include "platform/desktop/appkit/Conversions.h"
#include "platform/desktop/window/QuickWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace desktop {

QuickWindowBacking::QuickWindowBacking(QuickWindow* window) : window_(window) {}

QuickWindowBacking::~QuickWindowBacking()
{
    // Deleting null does nothing, so this also holds when the window went first, for instance
    // after release() and a turn of the event loop.
    delete window_.data();
}

void QuickWindowBacking::attach(NSWindow& model)
{
    if (window_ == nullptr) {
        return;
    }
    NSWindow* window = &model;
    // The callbacks keep the model by bare pointer, so they may run only while the model lives.
    window_->onResize = [window](QSize newSize) {
        if (const std::shared_ptr<NSView> content = window->contentView()) {
            content->setFrame(NSMakeRect(0, 0, newSize.width(), newSize.height()));
        }
    };
    window_->onClose = [window] { window->windowWillClose(); };
}

void QuickWindowBacking::windowDidChange(NSWindow& window, Change change)
{
    if (window_ == nullptr) {
        return;
    }
    switch (change) {
    case Change::Title:
        window_->setTitle(qtString(window.title()));
        break;
    case Change::BackgroundColor:
        // The frame is cleared to it before anything is drawn.
        window_->setColor(qtColor(window.backgroundColor()));
        break;
    case Change::Delegate:
    case Change::ReleasedWhenClosed:
        break;
    }
}

void QuickWindowBacking::center(NSWindow&)
{
    QuickWindow* window = window_;
    if (window == nullptr) {
        return;
    }
    // Where the window system lets clients place themselves (X11); on
    // Wayland the compositor places windows, and this changes nothing.
    QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = window->frameMargins();
    const QSize outer = window->size().grownBy(frame);
    // Half the spare room goes on each side: with 1920 by 1040 available at (0, 0) and an outer
    // size of 1000 by 640, the frame lands at (460, 200).
    window->setFramePosition(QPoint(available.x() + (available.width() - outer.width()) / 2,
                                    available.y() + (available.height() - outer.height()) / 2));
}

void QuickWindowBacking::orderFront(NSWindow&)
{
    if (window_ == nullptr) {
        return;
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void QuickWindowBacking::close(NSWindow&)
{
    // The window's own close event brings windowWillClose (see attach).
    if (window_ != nullptr) {
        window_->close();
    }
}

bool QuickWindowBacking::isVisible() const
{
    return window_ != nullptr && window_->isVisible();
}

void QuickWindowBacking::release()
{
    if (window_ != nullptr) {
        // Deferred to the event loop, so a call from inside the window's own handlers does not
        // destroy it under them.
        window_->deleteLater();
    }
}

}  // namespace desktop
