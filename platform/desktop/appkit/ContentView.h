#pragma once

#include "platform/NSView.h"

class QQuickItem;

namespace desktop {

// A window's content view: drawn by the window's content item, which the
// window sizes (see ContentViewBacking).
class ContentView final : public NSView {
public:
    ContentView(NSSize size, QQuickItem* contentItem);
};

}  // namespace desktop
