#include "platform/NSWindow.h"

#include "platform/desktop/appkit/ContentView.h"
#include "platform/desktop/appkit/Conversions.h"
#include "platform/desktop/appkit/QuickWindowBacking.h"
#include "platform/desktop/window/QuickWindow.h"

#include <QGuiApplication>
#include <QScreen>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

namespace {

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

std::shared_ptr<NSWindow> NSWindow::initWithContentRect(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType,
                                                        bool defer)
{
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
    auto backing = std::make_unique<QuickWindowBacking>(window);
    QuickWindowBacking& quick = *backing;
    auto made = std::make_shared<NSWindow>(style, std::make_shared<ContentView>(contentRect.size, window->contentItem()),
                                           std::move(backing));
    quick.attach(*made);
    if (!defer) {
        // The window system's window exists from now on, as asked.
        window->create();
    }
    return made;
}
