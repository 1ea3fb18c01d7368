#include "platform/desktop/controls/ChoiceMenuButton.h"

#include "platform/desktop/tracks/ChoiceMenuModel.h"
#include "platform/desktop/window/QuickComponents.h"

#include <QAccessible>
#include <QQuickWindow>

namespace desktop {

ChoiceMenuButton::ChoiceMenuButton(ChoiceMenuModel* choices, QQuickItem* parent)
    : ControlButton(parent), choices_(choices)
{
    onClicked = [this] { openMenu(); };
}

ChoiceMenuButton::~ChoiceMenuButton()
{
    // The menu goes first: closing as this item's Qt Quick part goes, it
    // would ask this item, by then no longer one, for the focus back.
    tearingDown_ = true;
    delete menu_.data();
}

QObject* ChoiceMenuButton::choices() const
{
    return choices_;
}

void ChoiceMenuButton::openMenu()
{
    if (menu_ == nullptr) {
        menu_ = createQmlObject(QStringLiteral("ChoiceMenu"), this,
                                {{QStringLiteral("button"), QVariant::fromValue<QObject*>(this)}});
        if (menu_ == nullptr) {
            return;
        }
        QObject::connect(menu_, SIGNAL(visibleChanged()), this, SLOT(menuVisibilityChanged()));
        emit menuMade();
    }
    if (menu_->property("visible").toBool()) {
        return;
    }
    focusBeforeMenu_ = window() != nullptr ? window()->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(menu_, "openAboveButton");
}

void ChoiceMenuButton::menuVisibilityChanged()
{
    const bool open = menu_ != nullptr && menu_->property("visible").toBool();
    if (open == menuOpen_ || tearingDown_) {
        return;
    }
    menuOpen_ = open;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    if (onMenuOpenChanged) {
        onMenuOpenChanged(open);
    }
}

void ChoiceMenuButton::restoreFocus()
{
    if (tearingDown_) {
        return;
    }
    // A closing popup leaves the keys on the window's content item, where
    // they reach nothing: back to where they were, or to this button.
    QQuickItem* target = focusBeforeMenu_;
    if (target == nullptr || !target->isVisible()) {
        target = this;
    }
    if (target->isVisible()) {
        target->forceActiveFocus(Qt::PopupFocusReason);
    }
    focusBeforeMenu_ = nullptr;
}

}  // namespace desktop
