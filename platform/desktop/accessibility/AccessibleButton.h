#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/ChoiceMenuButton.h"
#include "platform/desktop/controls/ControlButton.h"



namespace desktop {

class AccessibleButton final : public AccessibleItem {
public:
    explicit AccessibleButton(ControlButton* item) : AccessibleItem(item) {}
    ControlButton* button() const { return static_cast<ControlButton*>(item()); }

    // A button that opens a menu of choices: a menu button, as the route
    // picker is.
    ChoiceMenuButton* menuButton() const { return qobject_cast<ChoiceMenuButton*>(item()); }

    QAccessible::Role role() const override { return menuButton() != nullptr ? QAccessible::ButtonMenu : QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        if (ChoiceMenuButton* menu = menuButton()) {
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = menu->menuOpen();
            state.collapsed = !menu->menuOpen();
        }
        return state;
    }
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
    QStringList actionNames() const override
    {
        return menuButton() != nullptr ? QStringList{pressAction(), showMenuAction()} : QStringList{pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || (menuButton() != nullptr && name == showMenuAction())) {
            button()->click();
        }
    }
};

}  // namespace desktop
