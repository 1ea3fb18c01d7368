#include "platform/desktop/appkit/ItemBacking.h"
#include "platform/NSView.h"

#include <QQuickItem>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

std::shared_ptr<NSView> NSView::initWithFrame(NSRect frame)
{
    return std::shared_ptr<NSView>(new NSView(frame, std::make_unique<ItemBacking>(new QQuickItem)));
}
