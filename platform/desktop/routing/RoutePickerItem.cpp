#include "platform/desktop/routing/RoutePickerItem.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/controls/Painting.h"
#include "platform/desktop/window/QuickWindow.h"

#include "platform/desktop/window/QuickComponents.h"
#include "platform/desktop/routing/RoutePickerModel.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace desktop {

RoutePickerItem::RoutePickerItem(RoutePickerModel* model, QQuickItem* parent)
    : PaintedItem(parent), model_(model), accessibleDescription_(QStringLiteral("Choose the display the video plays on"))
{
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    QuickWindow::hideWhileVideoFillsWindow(this);
    QObject::connect(this, &RoutePickerItem::activated, this, &RoutePickerItem::openMenu);
    if (model != nullptr) {
        QObject::connect(model, &RoutePickerModel::passwordRequested, this,
                         [this](const QString& receiverName, const QString& problem) {
                             askSecret(receiverName, problem, false);
                         });
        QObject::connect(model, &RoutePickerModel::pinRequested, this,
                         [this](const QString& receiverName, const QString& problem) {
                             askSecret(receiverName, problem, true);
                         });
    }
}

RoutePickerItem::~RoutePickerItem()
{
    // The menu and the dialog go first. Left to Qt, they would close as this
    // item's Qt Quick part goes, and their closing asks this item, by then no
    // longer one, for its dialog and for the focus back.
    tearingDown_ = true;
    delete passwordDialog_.data();
    delete menu_.data();
}

QObject* RoutePickerItem::routeModel() const
{
    return model_;
}

void RoutePickerItem::setAccessibleName(const QString& name)
{
    if (name != accessibleName_) {
        accessibleName_ = name;
        emit accessibilityChanged();
        tellAssistiveTools(this, QAccessible::NameChanged);
    }
}

void RoutePickerItem::setAccessibleDescription(const QString& description)
{
    if (description != accessibleDescription_) {
        accessibleDescription_ = description;
        emit accessibilityChanged();
        tellAssistiveTools(this, QAccessible::DescriptionChanged);
    }
}

void RoutePickerItem::setMenuOpen(bool open)
{
    if (open != menuOpen_) {
        menuOpen_ = open;
        refresh();
        emit accessibilityChanged();
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QObject* RoutePickerItem::made(const QString& name)
{
    return createQmlObject(name, this, {{QStringLiteral("picker"), QVariant::fromValue<QObject*>(this)}});
}

void RoutePickerItem::openMenu()
{
    if (menu_ == nullptr) {
        menu_ = made(QStringLiteral("RouteMenu"));
        if (menu_ == nullptr) {
            return;
        }
        QObject::connect(menu_, SIGNAL(visibleChanged()), this, SLOT(menuVisibilityChanged()));
        emit madeOnDemand();
    }
    if (menu_->property("visible").toBool()) {
        return;
    }
    focusBeforeMenu_ = window() != nullptr ? window()->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(menu_, "openUnderPicker");
}

void RoutePickerItem::menuVisibilityChanged()
{
    setMenuOpen(menu_ != nullptr && menu_->property("visible").toBool());
}

void RoutePickerItem::restoreFocus()
{
    if (tearingDown_) {
        return;
    }
    // Where the keys were, or else the player itself: a popup that closes
    // leaves them on the window's content item, where Space and the arrows
    // reach nothing (the dialog opens after the menu has given the focus
    // back, so it has nothing of its own to give back).
    QQuickItem* target = focusBeforeMenu_;
    if ((target == nullptr || !target->isVisible()) && window() != nullptr) {
        target = window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("video"));
    }
    if (target != nullptr && target->isVisible()) {
        target->forceActiveFocus(Qt::PopupFocusReason);
    }
    focusBeforeMenu_ = nullptr;
}

void RoutePickerItem::takeSecret(QObject* field, bool accepted)
{
    if (field == nullptr) {
        return;
    }
    QString typed = field->property("text").toString();
    // A copy of its own for the router; the text itself shares the field's
    // buffer, which is overwritten in place before the field lets it go.
    const QString secret = accepted ? QString(typed.constData(), typed.size()) : QString();
    if (!typed.isEmpty()) {
        auto* characters = const_cast<QChar*>(typed.constData());
        std::fill(characters, characters + typed.size(), QChar(u'\0'));
    }
    typed.clear();
    field->setProperty("text", QString());
    if (model_ == nullptr) {
        return;
    }
    if (accepted) {
        model_->submitSecret(secret);
    } else {
        model_->cancelSecret();
    }
}

void RoutePickerItem::askSecret(const QString& receiverName, const QString& problem, bool pin)
{
    if (passwordDialog_ == nullptr) {
        passwordDialog_ = made(QStringLiteral("SecretDialog"));
        if (passwordDialog_ == nullptr) {
            return;
        }
        emit madeOnDemand();
    }
    QMetaObject::invokeMethod(passwordDialog_, "ask", Q_ARG(QVariant, receiverName), Q_ARG(QVariant, problem),
                              Q_ARG(QVariant, pin));
}

void RoutePickerItem::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openMenu();
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void RoutePickerItem::hoverEnterEvent(QHoverEvent*)
{
    hovered_ = true;
    refresh();
}

void RoutePickerItem::hoverLeaveEvent(QHoverEvent*)
{
    hovered_ = false;
    refresh();
}

// A click opens the menu without taking the keys away from the player.
void RoutePickerItem::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
}

void RoutePickerItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed_ && contains(event->position())) {
        openMenu();
    }
    pressed_ = false;
}

void RoutePickerItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemActiveFocusHasChanged) {
        refresh();
    }
    PaintedItem::itemChange(change, value);
}

void RoutePickerItem::paint(QPainter* painter)
{
    const bool lit = hovered_ || hasActiveFocus() || menuOpen_;
    paintButtonFace(*painter, boundingRect(), lit ? QColor(255, 255, 255, 0x24) : QColor(Qt::transparent),
                    hasActiveFocus(), Glyph::AirPlay, 26);
}

}  // namespace desktop
