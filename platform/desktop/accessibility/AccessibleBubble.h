#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/Bubble.h"



namespace desktop {

// A tooltip or a notice: its words are its name.
class AccessibleBubble final : public AccessibleItem {
public:
    explicit AccessibleBubble(Bubble* item) : AccessibleItem(item) {}
    Bubble* bubble() const { return static_cast<Bubble*>(item()); }

    QAccessible::Role role() const override
    {
        return bubble()->kind() == Bubble::Kind::ToolTip ? QAccessible::ToolTip : QAccessible::AlertMessage;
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
