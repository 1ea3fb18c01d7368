#include "platform/desktop/appkit/Conversions.h"
#include "platform/desktop/appkit/ItemBacking.h"
#include "platform/desktop/window/QuickWindow.h"
#include "platform/NSWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

struct NSWindow::Implementation {
    QPointer<QuickWindow> window;
    std::string title;
    NSColor backgroundColor;
    NSWindowDelegate* delegate = nullptr;
    bool releasedWhenClosed = true;
    NSWindowStyleMask styleMask = 0;
    std::shared_ptr<NSView> contentView;
};

namespace {

class ContentView final : public NSView {
public:
    ContentView(NSSize size, QQuickItem* contentItem)
        : NSView(NSMakeRect(0, 0, size.width, size.height), std::make_unique<ContentViewBacking>(contentItem))
    {
    }
};

// Room left for the window's frame and the desktop's panels, which are not
// known before the window is shown.
constexpr double kScreenShare = 0.9;

QSize fittedToScreen(QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return size;
    }
    const QSize room = (QSizeF(screen->availableGeometry().size()) * kScreenShare).toSize();
    if (room.isEmpty() || (size.width() <= room.width() && size.height() <= room.height())) {
        return size;
    }
    return size.scaled(room, Qt::KeepAspectRatio);
}

}  // namespace

NSWindow::NSWindow(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}

NSWindow::~NSWindow()
{
    implementation_->contentView.reset();
    delete implementation_->window.data();
}

std::shared_ptr<NSWindow> NSWindow::initWithContentRect(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType,
                                                        bool defer)
{
    auto implementation = std::make_unique<Implementation>();
    auto* window = new QuickWindow;
    window->setFlags(qtWindowFlags(style));
    const QSize asked = qtGeometry(contentRect, contentRect.size.height).size();
    // A window that does not fit the screen it opens on (a small screen, or
    // a large scale factor) opens smaller, with the same shape, as a window
    // is constrained to its screen on the platform these names come from:
    // the views follow their autoresizing rules down to that size.
    const QSize size = (style & NSWindowStyleMaskResizable) != 0 ? fittedToScreen(asked) : asked;
    window->resize(size);
    if ((style & NSWindowStyleMaskResizable) == 0) {
        window->setMinimumSize(size);
        window->setMaximumSize(size);
    }
    implementation->window = window;
    implementation->styleMask = style;
    implementation->contentView = std::make_shared<ContentView>(contentRect.size, window->contentItem());

    auto made = std::make_shared<NSWindow>(std::move(implementation));
    Implementation* state = &made->implementation();
    window->onResize = [state](QSize newSize) {
        if (state->contentView) {
            state->contentView->setFrame(NSMakeRect(0, 0, newSize.width(), newSize.height()));
        }
    };
    window->onClose = [state] {
        if (state->delegate != nullptr) {
            state->delegate->windowWillClose(NSNotification{"NSWindowWillCloseNotification"});
        }
        if (state->releasedWhenClosed && state->window != nullptr) {
            state->window->deleteLater();
        }
    };
    if (!defer) {
        // The window system's window exists from now on, as asked.
        window->create();
    }
    return made;
}

void NSWindow::setTitle(const std::string& title)
{
    implementation_->title = title;
    if (implementation_->window != nullptr) {
        implementation_->window->setTitle(qtString(title));
    }
}

const std::string& NSWindow::title() const
{
    return implementation_->title;
}

void NSWindow::setBackgroundColor(NSColor color)
{
    implementation_->backgroundColor = color;
    if (implementation_->window != nullptr) {
        // The frame is cleared to it before anything is drawn.
        implementation_->window->setColor(qtColor(color));
    }
}

NSColor NSWindow::backgroundColor() const
{
    return implementation_->backgroundColor;
}

void NSWindow::setDelegate(NSWindowDelegate* delegate)
{
    implementation_->delegate = delegate;
}

NSWindowDelegate* NSWindow::delegate() const
{
    return implementation_->delegate;
}

void NSWindow::setReleasedWhenClosed(bool flag)
{
    implementation_->releasedWhenClosed = flag;
}

bool NSWindow::isReleasedWhenClosed() const
{
    return implementation_->releasedWhenClosed;
}

NSWindowStyleMask NSWindow::styleMask() const
{
    return implementation_->styleMask;
}

std::shared_ptr<NSView> NSWindow::contentView() const
{
    return implementation_->contentView;
}

void NSWindow::center()
{
    QuickWindow* window = implementation_->window;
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
    window->setFramePosition(QPoint(available.x() + (available.width() - outer.width()) / 2,
                                    available.y() + (available.height() - outer.height()) / 2));
}

void NSWindow::makeKeyAndOrderFront()
{
    QuickWindow* window = implementation_->window;
    if (window == nullptr) {
        return;
    }
    window->show();
    window->raise();
    window->requestActivate();
}

void NSWindow::close()
{
    if (implementation_->window != nullptr) {
        implementation_->window->close();
    }
}

bool NSWindow::isVisible() const
{
    return implementation_->window != nullptr && implementation_->window->isVisible();
}
