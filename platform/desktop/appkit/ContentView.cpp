/*
 * Makes a window's content view, with its frame at the origin and a backing over the given item.
 */
#include "platform/desktop/appkit/ContentView.h"

#include "platform/desktop/appkit/ContentViewBacking.h"

namespace desktop {

ContentView::ContentView(NSSize size, QQuickItem* contentItem)
    : NSView(NSMakeRect(0, 0, size.width, size.height), std::make_unique<ContentViewBacking>(contentItem))
{
}

}  // namespace desktop
