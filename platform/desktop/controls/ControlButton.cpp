/*
 * Turns mouse and key input into the onClicked callback and runs the button's tooltip. Hover,
 * press and visibility changes all steer one single-shot delay timer: it runs while the pointer
 * rests on a button that is not pressed, and showTip() places the bubble when it fires. Mouse
 * presses go through setDown(), so that the pressed look and the tooltip stay in step, while keys
 * call click() directly.
 */
#include "platform/desktop/controls/ControlButton.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/controls/Bubble.h"
#include "platform/desktop/controls/Painting.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace desktop {

ControlButton::ControlButton(QQuickItem* parent) : PaintedItem(parent), tip_(new Bubble(Bubble::Kind::ToolTip, this))
{
    setImplicitSize(36, 36);
    setSize(QSizeF(36, 36));
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    tip_->setObjectName(QStringLiteral("toolTip"));
    tipDelay_.setSingleShot(true);
    tipDelay_.setInterval(800);
    QObject::connect(&tipDelay_, &QTimer::timeout, this, &ControlButton::showTip);
}

void ControlButton::setGlyph(Glyph glyph)
{
    if (glyph != glyph_) {
        glyph_ = glyph;
        refresh();
    }
}

void ControlButton::setName(const QString& name)
{
    if (name != name_) {
        name_ = name;
        tip_->setMessage(name);
        tellAssistiveTools(this, QAccessible::NameChanged);
    }
}

void ControlButton::setAccessibleDescription(const QString& description)
{
    if (description != description_) {
        description_ = description;
        tellAssistiveTools(this, QAccessible::DescriptionChanged);
    }
}

void ControlButton::setHovered(bool hovered)
{
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    refresh();
    if (hovered_ && !down_) {
        tipDelay_.start();
    } else {
        tipDelay_.stop();
        tip_->setVisible(false);
    }
}

void ControlButton::click()
{
    if (onClicked) {
        onClicked();
    }
}

void ControlButton::showTip()
{
    // Centred above the button, moved in where it would leave its bounds.
    qreal x = (width() - tip_->width()) / 2;
    if (tipBounds_ != nullptr) {
        // The left edge of the bounds in this button's own coordinates. For a button at x = 10 in
        // the bounds and a tip 80 wide, the centred x is (36 - 80) / 2 = -22, left is -10, and the
        // tip moves to -10.
        const qreal left = -mapToItem(tipBounds_, QPointF(0, 0)).x();
        const qreal right = left + tipBounds_->width() - tip_->width();
        // The left limit is applied last, so a tip wider than its bounds sticks out on the right
        // and keeps its beginning in view.
        x = std::max(left, std::min(x, right));
    }
    tip_->setPosition(QPointF(x, -tip_->height() - 10));
    tip_->setVisible(true);
}

void ControlButton::setDown(bool down)
{
    if (down != down_) {
        down_ = down;
        refresh();
        if (down_) {
            tipDelay_.stop();
            tip_->setVisible(false);
        } else if (hovered_) {
            tipDelay_.start();
        }
    }
}

void ControlButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses the button once; its repeats are still accepted below, so they do not
        // travel on to other items.
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void ControlButton::mousePressEvent(QMouseEvent* event)
{
    setDown(true);
    // Accepting the press makes this item the mouse grabber, which is what brings the release
    // here.
    event->accept();
}

void ControlButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before setDown() clears it. The button is already up when the callback runs, and a
    // release outside it cancels the click.
    const bool wasDown = down_;
    setDown(false);
    if (wasDown && contains(event->position())) {
        click();
    }
}

void ControlButton::mouseUngrabEvent()
{
    // The grab may be taken away with no release to follow, so the press is dropped without a
    // click. After a normal release this changes nothing.
    setDown(false);
}

void ControlButton::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemActiveFocusHasChanged) {
        refresh();
    }
    if (change == ItemVisibleHasChanged && !value.boolValue) {
        // The fields are cleared directly: setDown(false) on a button still marked hovered would
        // start the tooltip delay again.
        tipDelay_.stop();
        tip_->setVisible(false);
        hovered_ = false;
        down_ = false;
    }
    PaintedItem::itemChange(change, value);
}

void ControlButton::paint(QPainter* painter)
{
    const QColor fill = down_ ? QColor(255, 255, 255, 0x40)
                              : (hovered_ || hasActiveFocus() ? QColor(255, 255, 255, 0x24) : QColor(Qt::transparent));
    paintButtonFace(*painter, boundingRect(), fill, hasActiveFocus(), glyph_, 20);
}

}  // namespace desktop
