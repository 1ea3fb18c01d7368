/*
 * Keeps the button's accessible name, description and menu state, and reports each real change
 * twice: to QML bindings through the notify signal, and to assistive technology through an
 * accessibility event. The value is stored first, so listeners read the new one.
 */
#include "RoutePickerItem.h"

#include <QAccessible>

RoutePickerItem::RoutePickerItem(QQuickItem* parent) : QQuickItem(parent)
{
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void RoutePickerItem::setAccessibleName(const QString& name)
{
    if (name != accessibleName_) {
        accessibleName_ = name;
        emit accessibilityChanged();
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void RoutePickerItem::setAccessibleDescription(const QString& description)
{
    if (description != accessibleDescription_) {
        accessibleDescription_ = description;
        emit accessibilityChanged();
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void RoutePickerItem::setMenuOpen(bool open)
{
    if (open != menuOpen_) {
        menuOpen_ = open;
        emit accessibilityChanged();
        // These flags say which states changed, not their new values, so both are set for opening
        // and closing alike.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}
