#include "platform/desktop/controls/PaintedItem.h"

#include "platform/desktop/accessibility/AssistiveTools.h"

#include <QAccessible>

namespace desktop {

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PaintedItem::refresh()
{
    if (isVisible()) {
        update();
    } else {
        stale_ = true;
    }
}

void PaintedItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemVisibleHasChanged) {
        if (value.boolValue && stale_) {
            stale_ = false;
            update();
        }
        // What assistive tools show comes and goes with it (an alert is read
        // out as it shows).
        if (QAccessible::isActive() && QAccessible::queryAccessibleInterface(this) != nullptr) {
            tellAssistiveTools(this, value.boolValue ? QAccessible::ObjectShow : QAccessible::ObjectHide);
        }
    }
    QQuickPaintedItem::itemChange(change, value);
}

}  // namespace desktop
