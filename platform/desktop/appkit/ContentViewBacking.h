#pragma once

#include "platform/desktop/appkit/ItemBacking.h"

namespace desktop {

// A window's content view: its item is the window's content item, which the
// window sizes; only its subviews are placed.
class ContentViewBacking final : public ItemBacking {
public:
    explicit ContentViewBacking(QQuickItem* contentItem) : ItemBacking(contentItem, false) {}
    void frameDidChange(NSView&) override {}
};

}  // namespace desktop
