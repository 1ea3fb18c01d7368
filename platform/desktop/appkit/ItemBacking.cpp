#include "platform/desktop/appkit/ItemBacking.h"

#include "platform/desktop/appkit/Conversions.h"

namespace desktop {

ItemBacking::ItemBacking(QQuickItem* item, bool ownsItem) : item_(item), ownsItem_(ownsItem) {}

ItemBacking::~ItemBacking()
{
    if (ownsItem_ && item_ != nullptr && item_->parent() == nullptr) {
        delete item_.data();
    }
}

ItemBacking& ItemBacking::of(const NSView& view)
{
    return static_cast<ItemBacking&>(view.backing());
}

QRect ItemBacking::placement(const NSView& view) const
{
    return qtGeometry(view.frame(), view.superview()->frame().size.height);
}

void ItemBacking::frameDidChange(NSView& view)
{
    if (item_ == nullptr || view.superview() == nullptr) {
        return;
    }
    const QRect place = placement(view);
    item_->setPosition(place.topLeft());
    item_->setSize(place.size());
}

void ItemBacking::didAddSubview(NSView& view, NSView& subview)
{
    QQuickItem* child = of(subview).item();
    if (item_ == nullptr || child == nullptr) {
        return;
    }
    // Appended last, so drawn above the subviews added before it.
    child->setParentItem(item_);
    child->setParent(item_);
    of(subview).frameDidChange(subview);
    for (const auto& sibling : view.subviews()) {
        of(*sibling).siblingsDidChange(*sibling, view);
    }
}

void ItemBacking::siblingsDidChange(NSView&, NSView&) {}

void ItemBacking::accessibilityLabelDidChange(NSView& view)
{
    if (item_ != nullptr) {
        // Our painted items and the route picker name themselves from this
        // property (what assistive tools read); a plain item just keeps it.
        item_->setProperty("accessibleName", qtString(view.accessibilityLabel()));
    }
}

}  // namespace desktop
