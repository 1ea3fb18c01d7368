#include "platform/desktop/accessibility/AccessibleWindow.h"

#include <QAccessible>

namespace desktop {

bool AccessibleWindow::isInTree(QQuickItem* item)
{
    return QAccessible::queryAccessibleInterface(item) != nullptr;
}

void AccessibleWindow::collect(QQuickItem* item, QList<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        if (isInTree(child)) {
            found.append(child);
        } else {
            collect(child, found);
        }
    }
}

}  // namespace desktop
