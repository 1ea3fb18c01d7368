#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/routing/RoutePickerItem.h"



namespace desktop {

class AccessibleRoutePicker final : public AccessibleItem {
public:
    explicit AccessibleRoutePicker(RoutePickerItem* item) : AccessibleItem(item) {}
    RoutePickerItem* picker() const { return static_cast<RoutePickerItem*>(item()); }

    QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return picker()->accessibleName();
        case QAccessible::Description:
            return picker()->accessibleDescription();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = picker()->menuOpen();
        state.collapsed = !picker()->menuOpen();
        return state;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
        if ((match & QAccessible::Label) != 0 && picker()->label() != nullptr && picker()->label()->isVisible()) {
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(picker()->label())) {
                found.append({label, QAccessible::Label});
            }
        }
        return found;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == showMenuAction()) {
            picker()->activate();
        }
    }
};

}  // namespace desktop
