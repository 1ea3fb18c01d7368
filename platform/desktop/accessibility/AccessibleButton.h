#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/ControlButton.h"



namespace desktop {

class AccessibleButton final : public AccessibleItem {
public:
    explicit AccessibleButton(ControlButton* item) : AccessibleItem(item) {}
    ControlButton* button() const { return static_cast<ControlButton*>(item()); }

    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return button()->name();
        case QAccessible::Description:
            return button()->accessibleDescription();
        default:
            return {};
        }
    }
    // A screen reader's press, whether or not the controls are showing.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            button()->click();
        }
    }
};

}  // namespace desktop
