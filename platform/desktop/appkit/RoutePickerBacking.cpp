/*
 * Backs the route picker with a RoutePickerItem and, when its siblings change, searches them for
 * the text field that labels it.
 */
#include "platform/desktop/appkit/RoutePickerBacking.h"

#include "platform/NSTextField.h"
#include "platform/desktop/routing/RoutePickerItem.h"
#include "platform/desktop/routing/RoutePickerModel.h"

namespace desktop {

RoutePickerBacking::RoutePickerBacking(RoutePickerModel* model) : ItemBacking(new RoutePickerItem(model)), model_(model)
{
    // The item deletes the model as its parent, which is why model_ is a QPointer.
    model->setParent(item());
}

void RoutePickerBacking::siblingsDidChange(NSView& view, NSView& superview)
{
    auto* picker = qobject_cast<RoutePickerItem*>(item());
    if (picker == nullptr) {
        return;
    }
    const NSRect own = view.frame();
    for (const auto& sibling : superview.subviews()) {
        if (dynamic_cast<NSTextField*>(sibling.get()) == nullptr) {
            continue;
        }
        const NSRect frame = sibling->frame();
        // Rows match when the vertical spans overlap: 10 to 30 and 25 to 45 do, while 10 to 30 and
        // 30 to 50 only touch and do not.
        const bool sameRow = frame.origin.y < own.origin.y + own.size.height &&
                             own.origin.y < frame.origin.y + frame.size.height;
        if (sameRow && frame.origin.x < own.origin.x) {
            picker->setLabel(of(*sibling).item());
        }
    }
}

}  // namespace desktop
