#include "platform/desktop/accessibility/AssistiveTools.h"

namespace desktop {

void tellAssistiveTools(QObject* object, QAccessible::Event kind)
{
    if (QAccessible::isActive()) {
        QAccessibleEvent event(object, kind);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace desktop
