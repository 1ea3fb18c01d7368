#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/Bubble.h"



namespace desktop {

// A tooltip or a notice: its words are its name. A notice is a notification:
// screen readers speak one as it shows, whatever has the focus (Orca 43 says
// nothing of an alert that shows outside a dialog).
class AccessibleBubble final : public AccessibleItem {
public:
    explicit AccessibleBubble(Bubble* item) : AccessibleItem(item) {}
    Bubble* bubble() const { return static_cast<Bubble*>(item()); }

    QAccessible::Role role() const override
    {
        return bubble()->kind() == Bubble::Kind::ToolTip ? QAccessible::ToolTip : QAccessible::Notification;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? bubble()->message() : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        state.focusable = false;
        return state;
    }
};

}  // namespace desktop
