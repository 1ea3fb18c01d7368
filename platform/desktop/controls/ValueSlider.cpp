/*
 * Keeps two numbers apart: the model's last value and the one shown. follow() stores the first and
 * passes it to show() only while the slider is not held, whereas pointer, keys and assistive tools
 * go through setValue(), which clamps, shows and then calls onMoved. With spokenInWords_ set, new
 * descriptions are told to assistive tools at a limited pace, which a person's move lifts for the
 * next one. Painting and hit testing share one geometry, so the handle's centre lands under the
 * pointer.
 */
#include "platform/desktop/controls/ValueSlider.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/controls/Painting.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {
constexpr qreal kSliderPadding = 6;
// How often a slider in words tells where it is as it follows.
constexpr int kSpokenPaceMilliseconds = 1000;
}

ValueSlider::ValueSlider(QQuickItem* parent) : PaintedItem(parent)
{
    setImplicitHeight(36);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setKeepMouseGrab(true);
    paceTimer_.setSingleShot(true);
    QObject::connect(&paceTimer_, &QTimer::timeout, this, &ValueSlider::tellDescription);
}

double ValueSlider::clamped(double number) const
{
    return std::min(std::max(number, from_), to_);
}

void ValueSlider::setRange(double from, double to)
{
    if (from == from_ && to == to_) {
        return;
    }
    from_ = from;
    to_ = to;
    if (!pressed_) {
        // Clamps the model's value, not the one shown, so that a value cut off by a narrow range
        // comes back: after follow(30) in 0 to 1 the slider shows 1, and setRange(0, 60) then
        // makes it 30.
        show(clamped(current_));
    }
    refresh();
}

void ValueSlider::show(double value)
{
    if (value != value_) {
        value_ = value;
        refresh();
        emit valueChanged();
        if (QAccessible::isActive() && !spokenInWords_) {
            QAccessibleValueChangeEvent event(this, value_);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ValueSlider::follow(double current)
{
    current_ = current;
    if (!pressed_) {
        show(clamped(current));
    }
}

void ValueSlider::setValue(double value)
{
    const double inRange = clamped(value);
    if (inRange == value_) {
        return;
    }
    // Before show(): a valueChanged handler that sets a new description then finds lastTold_
    // invalid and has it told at once.
    notePersonMoved();
    show(inRange);
    if (onMoved) {
        onMoved();
    }
}

void ValueSlider::setAccessibleDescription(const QString& description)
{
    if (description == description_) {
        return;
    }
    description_ = description;
    const bool prompt =
        !spokenInWords_ || !lastTold_.isValid() || lastTold_.elapsed() >= kSpokenPaceMilliseconds;
    if (prompt) {
        tellDescription();
    } else if (!paceTimer_.isActive()) {
        // Told 400 ms ago, the timer waits the other 600. Descriptions set meanwhile only replace
        // description_, so the latest is the one told.
        paceTimer_.start(static_cast<int>(kSpokenPaceMilliseconds - lastTold_.elapsed()));
    }
}

void ValueSlider::tellDescription()
{
    paceTimer_.stop();
    lastTold_.start();
    tellAssistiveTools(this, QAccessible::DescriptionChanged);
}

void ValueSlider::setPressed(bool pressed)
{
    // An ungrab after a release calls this a second time with the same state, which must not reach
    // the callback again.
    if (pressed != pressed_) {
        pressed_ = pressed;
        refresh();
        emit pressedChanged();
        if (onPressedChanged) {
            onPressedChanged(pressed_);
        }
    }
}

double ValueSlider::valueAt(qreal x) const
{
    const qreal span = width() - 2 * kSliderPadding - handleSize_;
    // With a width of 200 and a handle of 12, the span is 176 and x = 100 gives 88 / 176 = 0.5. An
    // item too narrow for its handle gives from_.
    const qreal position = span > 0 ? (x - kSliderPadding - handleSize_ / 2.0) / span : 0;
    return from_ + std::min<qreal>(std::max<qreal>(position, 0), 1) * (to_ - from_);
}

void ValueSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        setValue(std::max(from_, value_ - stepSize_));
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(std::min(to_, value_ + stepSize_));
        event->accept();
        return;
    default:
        // Ignored first, so that the callback can still accept it.
        event->ignore();
        if (onUnhandledKey) {
            onUnhandledKey(event);
        }
    }
}

void ValueSlider::mousePressEvent(QMouseEvent* event)
{
    // Held before the value moves, so that a follow() called from onMoved cannot put the handle
    // back.
    setPressed(true);
    setValue(valueAt(event->position().x()));
    event->accept();
}

void ValueSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Where it is let go stays shown until the model moves on from there.
    if (pressed_) {
        setValue(valueAt(event->position().x()));
    }
}

void ValueSlider::mouseReleaseEvent(QMouseEvent*)
{
    setPressed(false);
}

void ValueSlider::mouseUngrabEvent()
{
    setPressed(false);
}

void ValueSlider::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemActiveFocusHasChanged || change == ItemEnabledHasChanged) {
        refresh();
    }
    PaintedItem::itemChange(change, value);
}

void ValueSlider::paint(QPainter* painter)
{
    const qreal available = width() - 2 * kSliderPadding;
    // An empty range puts the handle at the start instead of dividing by zero.
    const qreal visual = to_ > from_ ? (clamped(value_) - from_) / (to_ - from_) : 0;
    const qreal middle = height() / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(90, 92, 96));
    painter->drawRoundedRect(QRectF(kSliderPadding, middle - 2, available, 4), 2, 2);
    painter->setBrush(fill_);
    painter->drawRoundedRect(QRectF(kSliderPadding, middle - 2, visual * available, 4), 2, 2);
    const QRectF handle(kSliderPadding + visual * (available - handleSize_), middle - handleSize_ / 2.0, handleSize_,
                        handleSize_);
    paintRoundedBox(*painter, handle, handleSize_ / 2.0, pressed_ ? QColor(Qt::white) : kControlText, kFocusRing,
               hasActiveFocus() ? 2 : 0);
}

}  // namespace desktop
