/*
 * Implements the painted controls and the labels, which share one repaint path: a setter that
 * finds a real change stores it and calls refresh(), which schedules a paint or, while the item is
 * hidden, leaves a mark that itemChange() honours on showing. Setters also send the matching
 * accessibility events. Input handlers turn keys and pointer events into state changes and then
 * into callbacks the owner has set. The sizes computed when text changes are the ones the paint
 * methods rely on, so padding and margins must agree between the two.
 */
#include "platform/desktop/controls/PaintedItems.h"

#include "platform/desktop/window/QuickWindow.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

const QColor kFocusRing(0, 209, 224);
const QColor kText(240, 240, 240);

QFont fontOfPixels(int pixels)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Skips building the event while no assistive tool is listening.
void tell(QObject* object, QAccessible::Event kind)
{
    if (QAccessible::isActive()) {
        QAccessibleEvent event(object, kind);
        QAccessible::updateAccessibility(&event);
    }
}

void roundedBox(QPainter* painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& border = {},
                qreal borderWidth = 0)
{
    // No border must mean NoPen: Qt draws a pen of width 0 as a hairline.
    painter->setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter->setBrush(fill);
    // A stroke is centred on its path, so the box shrinks by half the width: a 2 point ring on a
    // 36 point box runs along a 34 point one and is not cut off at the texture's edge.
    const qreal inset = borderWidth / 2;
    painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
}

}  // namespace

void paintButtonFace(QPainter& painter, const QRectF& box, const QColor& fill, bool focused, Glyph glyph,
                     qreal glyphSide)
{
    roundedBox(&painter, box, 6, fill, kFocusRing, focused ? 2 : 0);
    // A glyph of 20 in a 36 point box starts at 18 - 10 = 8 on both axes.
    const QPointF corner = box.center() - QPointF(glyphSide / 2, glyphSide / 2);
    paintGlyph(painter, glyph, QRectF(corner, QSizeF(glyphSide, glyphSide)), kText);
}

// Works from windowChanged alone, so call it before the item enters its window; a window it is
// already in goes unnoticed.
void hideWhileVideoFillsWindow(QQuickItem* item)
{
    QObject::connect(item, &QQuickItem::windowChanged, item, [item](QQuickWindow* window) {
        auto* quick = qobject_cast<QuickWindow*>(window);
        // Also the case when the item leaves its window, as the new window is then null.
        if (quick == nullptr) {
            return;
        }
        item->setVisible(!quick->videoFillsWindow());
        // With the item as context the connection ends when the item is destroyed, so the lambda's
        // pointer to it stays valid.
        QObject::connect(quick, &QuickWindow::videoFillsWindowChanged, item,
                         [item, quick] { item->setVisible(!quick->videoFillsWindow()); });
    });
}

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// However many changes arrive while hidden, they collapse into one flag and so into one repaint on
// showing.
void PaintedItem::refresh()
{
    if (isVisible()) {
        update();
    } else {
        stale_ = true;
    }
}

void PaintedItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemVisibleHasChanged) {
        // The mark is cleared before update(), and an item that did not change while hidden shows
        // its old texture without painting again.
        if (value.boolValue && stale_) {
            stale_ = false;
            update();
        }
        // What assistive tools show comes and goes with it (an alert is read
        // out as it shows).
        if (QAccessible::isActive() && QAccessible::queryAccessibleInterface(this) != nullptr) {
            tell(this, value.boolValue ? QAccessible::ObjectShow : QAccessible::ObjectHide);
        }
    }
    QQuickPaintedItem::itemChange(change, value);
}

// --- TextLabel

namespace {

// The texture of a label's text.
class TextInk final : public PaintedItem {
public:
    // The label is both the visual parent and the owner, so label_ outlives its use here.
    explicit TextInk(TextLabel* label) : PaintedItem(label), label_(label) {}
    void paint(QPainter* painter) override { label_->paintText(painter, boundingRect()); }

private:
    TextLabel* label_;
};

}  // namespace

// The ink comes first and only stores the label's address, as the label is still under
// construction. updateImplicitSize() then needs both ink_ and font_.
TextLabel::TextLabel(QQuickItem* parent) : QQuickItem(parent), ink_(new TextInk(this)), font_(QGuiApplication::font())
{
    updateImplicitSize();
}

// Fits the ink to the text within the label's frame, cut to the frame where the text is larger.
// Text 81 wide centred in a frame of 200 gives x = 59.5, rounded to 60. Without AlignVCenter the
// ink sits at the top.
void TextLabel::placeInk()
{
    const qreal inkWidth = std::min(width(), textWidth_);
    const qreal inkHeight = std::min(height(), textHeight_);
    qreal x = 0;
    if ((alignment_ & Qt::AlignHCenter) != 0) {
        x = (width() - inkWidth) / 2;
    } else if ((alignment_ & Qt::AlignRight) != 0) {
        x = width() - inkWidth;
    }
    const qreal y = (alignment_ & Qt::AlignVCenter) != 0 ? (height() - inkHeight) / 2 : 0;
    // On whole points, so that the text stays as sharp as it was painted.
    const QRectF place(std::round(x), std::round(y), std::max<qreal>(0, inkWidth), std::max<qreal>(0, inkHeight));
    // An unchanged place costs no repaint here. Callers that change how the text looks must
    // therefore call refresh() themselves.
    if (QRectF(ink_->position(), ink_->size()) != place) {
        ink_->setPosition(place.topLeft());
        ink_->setSize(place.size());
        ink_->refresh();
    }
}

void TextLabel::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeInk();
}

void TextLabel::itemChange(ItemChange change, const ItemChangeData& value)
{
    // The label is not a PaintedItem, so it announces its own showing and hiding, and only when it
    // is in the accessibility tree.
    if (change == ItemVisibleHasChanged && accessible_) {
        tell(this, value.boolValue ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    }
    QQuickItem::itemChange(change, value);
}

void TextLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    // Kept for the text update event below, which reports the old text as well as the new.
    const QString before = text_;
    text_ = text;
    updateImplicitSize();
    // Needed besides updateImplicitSize(): new text of the same width leaves the ink where it is,
    // and placeInk() would not repaint it.
    ink_->refresh();
    emit textChanged();
    if (accessible_) {
        // The name falls back to the text, so a new text renames the label only when it has no
        // name of its own.
        if (accessibleName_.isEmpty()) {
            tell(this, QAccessible::NameChanged);
        }
        if (textAsDescription_) {
            tell(this, QAccessible::DescriptionChanged);
        }
        if (QAccessible::isActive()) {
            QAccessibleTextUpdateEvent event(this, 0, before, text_);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TextLabel::setColor(const QColor& color)
{
    if (color != color_) {
        color_ = color;
        ink_->refresh();
        emit colorChanged();
    }
}

void TextLabel::setPixelSize(int pixels)
{
    font_.setPixelSize(pixels);
    updateImplicitSize();
    ink_->refresh();
}

void TextLabel::setMonospace()
{
    font_.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family of that name exists.
    font_.setStyleHint(QFont::Monospace);
    updateImplicitSize();
    ink_->refresh();
}

void TextLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    placeInk();
    // paintText() uses the alignment too, so the ink is repainted even if its place stays the
    // same.
    ink_->refresh();
}

void TextLabel::setOutline(const QColor& color)
{
    outline_ = color;
    updateImplicitSize();
    ink_->refresh();
}

void TextLabel::setMinimumWidth(qreal width)
{
    minimumWidth_ = width;
    updateImplicitSize();
}

// Only stores the two flags and sends no event.
void TextLabel::setAccessible(bool accessible, bool textAsDescription)
{
    accessible_ = accessible;
    textAsDescription_ = textAsDescription;
}

void TextLabel::setAccessibleName(const QString& name)
{
    if (name != accessibleName_) {
        accessibleName_ = name;
        emit accessibilityChanged();
        if (accessible_) {
            tell(this, QAccessible::NameChanged);
        }
    }
}

// Measures the text and derives the implicit size from it. An advance of 80.3 becomes 81, or 83
// with an outline, which takes one point on each side. A minimum width of 100 widens the label to
// 100, while textWidth_ stays 83 and so does the ink.
void TextLabel::updateImplicitSize()
{
    const QFontMetricsF metrics(font_);
    const qreal margin = outline_.isValid() ? 2 : 0;
    textWidth_ = std::ceil(metrics.horizontalAdvance(text_)) + margin;
    textHeight_ = std::ceil(metrics.height()) + margin;
    setImplicitWidth(std::max(minimumWidth_, textWidth_));
    setImplicitHeight(textHeight_);
    // Called directly because a label with an explicit size gets no geometryChange() from a new
    // implicit size, though its text may have grown or shrunk.
    placeInk();
}

void TextLabel::paintText(QPainter* painter, const QRectF& box) const
{
    painter->setFont(font_);
    // Elided to the ink's width, which placeInk() has already limited to the label's frame.
    const QString shown = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, box.width());
    if (outline_.isValid()) {
        painter->setPen(outline_);
        // The outline is four copies shifted by one point left, right, up and down. They go first
        // so that the text itself covers their middle.
        for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
            painter->drawText(box.translated(offset), int(alignment_), shown);
        }
    }
    painter->setPen(color_);
    painter->drawText(box, int(alignment_), shown);
}

// --- Bubble

Bubble::Bubble(Kind kind, QQuickItem* parent)
    : PaintedItem(parent), kind_(kind), font_(fontOfPixels(kind == Kind::ToolTip ? 12 : 14))
{
    // Starts hidden; whoever owns the bubble shows it.
    setVisible(false);
    resize();
}

void Bubble::setMessage(const QString& message)
{
    if (message != message_) {
        message_ = message;
        resize();
        refresh();
        emit messageChanged();
        tell(this, QAccessible::NameChanged);
    }
}

void Bubble::setMaximumWidth(qreal width)
{
    if (width != maximumWidth_) {
        maximumWidth_ = width;
        resize();
        refresh();
    }
}

void Bubble::resize()
{
    const QFontMetricsF metrics(font_);
    // Both sides together: 16 and 28 are twice the 8 and 14 that paint() takes off each side.
    // Change them together, or text that should fit is elided.
    const QSizeF padding = kind_ == Kind::ToolTip ? QSizeF(16, 10) : QSizeF(28, 14);
    // A tooltip text of 70.4 gives 71 + 16 = 87 points. With a maximum width of 60 the box is 60,
    // and paint() elides the text to 44. The outer limit keeps a negative maximum from giving a
    // negative width.
    setSize(QSizeF(std::max<qreal>(0, std::min(std::ceil(metrics.horizontalAdvance(message_)) + padding.width(),
                                                 maximumWidth_)),
                   std::ceil(metrics.height()) + padding.height()));
}

void Bubble::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    if (kind_ == Kind::ToolTip) {
        roundedBox(painter, box, 5, QColor(30, 32, 36), QColor(58, 60, 64), 1);
    } else {
        roundedBox(painter, box, 8, QColor(30, 32, 36, 235));
    }
    const qreal sides = kind_ == Kind::ToolTip ? 8 : 14;
    const QRectF line = box.adjusted(sides, 0, -sides, 0);
    painter->setFont(font_);
    painter->setPen(kText);
    painter->drawText(line, Qt::AlignCenter, QFontMetricsF(font_).elidedText(message_, Qt::ElideRight, line.width()));
}

// --- ControlButton

ControlButton::ControlButton(QQuickItem* parent) : PaintedItem(parent), tip_(new Bubble(Bubble::Kind::ToolTip, this))
{
    setImplicitSize(36, 36);
    setSize(QSizeF(36, 36));
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    tip_->setObjectName(QStringLiteral("toolTip"));
    // One shot per hover: the tip appears after the pointer has rested 800 ms, unless a press, a
    // leave or hiding stops the timer first.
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
        // The tooltip shows the same words that assistive tools read.
        tip_->setMessage(name);
        tell(this, QAccessible::NameChanged);
    }
}

void ControlButton::setAccessibleDescription(const QString& description)
{
    if (description != description_) {
        description_ = description;
        tell(this, QAccessible::DescriptionChanged);
    }
}

void ControlButton::setHovered(bool hovered)
{
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    refresh();
    // No tip while the button is held down; setDown() starts the delay again on release if the
    // pointer is still there.
    if (hovered_ && !down_) {
        tipDelay_.start();
    } else {
        tipDelay_.stop();
        tip_->setVisible(false);
    }
}

void ControlButton::click()
{
    // Calling an empty std::function throws, so a button without a handler is checked for here.
    if (onClicked) {
        onClicked();
    }
}

void ControlButton::showTip()
{
    // Centred above the button, moved in where it would leave its bounds.
    qreal x = (width() - tip_->width()) / 2;
    if (tipBounds_ != nullptr) {
        // The bounds' edges in the button's own coordinates. For a 36 point button at x = 10 in
        // bounds 300 wide, with a tip of 80, centring gives -22, left is -10 and right is 210, so
        // the tip starts at -10.
        const qreal left = -mapToItem(tipBounds_, QPointF(0, 0)).x();
        const qreal right = left + tipBounds_->width() - tip_->width();
        // The left edge is applied last, so a tip wider than its bounds lines up with their left
        // side.
        x = std::max(left, std::min(x, right));
    }
    // A negative y puts the tip above the button, with a gap of 10 points.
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
        // A held key clicks once. Its repeats are still accepted below, so they do not travel on
        // to other items.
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
    // Accepting the press makes this item the mouse grabber, which brings it the matching release.
    event->accept();
}

void ControlButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before setDown() clears it. A click needs a press that is still held and a release
    // inside the button, so dragging off before letting go cancels it.
    const bool wasDown = down_;
    setDown(false);
    if (wasDown && contains(event->position())) {
        click();
    }
}

// Losing the grab ends the press without a click. After an ordinary release this changes nothing,
// as down_ is already false.
void ControlButton::mouseUngrabEvent()
{
    setDown(false);
}

void ControlButton::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemActiveFocusHasChanged) {
        refresh();
    }
    if (change == ItemVisibleHasChanged && !value.boolValue) {
        // The timer runs whether or not the item is visible, so it has to be stopped here. Pointer
        // state is dropped as well, so that a press or hover from before hiding does not carry
        // over.
        tipDelay_.stop();
        tip_->setVisible(false);
        hovered_ = false;
        down_ = false;
    }
    PaintedItem::itemChange(change, value);
}

void ControlButton::paint(QPainter* painter)
{
    // Being held wins over hover and focus, which share the fainter fill.
    const QColor fill = down_ ? QColor(255, 255, 255, 0x40)
                              : (hovered_ || hasActiveFocus() ? QColor(255, 255, 255, 0x24) : QColor(Qt::transparent));
    paintButtonFace(*painter, boundingRect(), fill, hasActiveFocus(), glyph_, 20);
}

// --- ValueSlider

namespace {
// Free space at both ends of the groove. valueAt() and paint() must use the same figure for the
// handle to sit under the pointer.
constexpr qreal kSliderPadding = 6;
}

ValueSlider::ValueSlider(QQuickItem* parent) : PaintedItem(parent)
{
    setImplicitHeight(36);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Keeps an ancestor that filters mouse events, such as a Flickable, from taking over a drag.
    setKeepMouseGrab(true);
}

double ValueSlider::clamped(double number) const
{
    // The upper end is applied last, so a range whose end lies below its start yields to_.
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
        // Clamps the model's last value afresh, not the shown one. After follow(90) in a range of
        // 0 to 1 the slider shows 1; widening the range to 120 then brings up 90.
        show(clamped(current_));
    }
    refresh();
}

// The one place that changes value_, shared by the model's and the person's changes. It does not
// call onMoved; setValue() adds that.
void ValueSlider::show(double value)
{
    if (value != value_) {
        value_ = value;
        refresh();
        emit valueChanged();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, value_);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ValueSlider::follow(double current)
{
    // Remembered even while the slider is held, when it is not shown. Letting go does not bring it
    // up; the next follow() or setRange() does.
    current_ = current;
    if (!pressed_) {
        show(clamped(current));
    }
}

void ValueSlider::setValue(double value)
{
    const double inRange = clamped(value);
    // Pushing against an end of the range changes nothing and so reports nothing.
    if (inRange == value_) {
        return;
    }
    // Shown before onMoved runs, so the callback reads the new number from value().
    show(inRange);
    if (onMoved) {
        onMoved();
    }
}

void ValueSlider::setAccessibleDescription(const QString& description)
{
    if (description != description_) {
        description_ = description;
        tell(this, QAccessible::DescriptionChanged);
    }
}

void ValueSlider::setPressed(bool pressed)
{
    if (pressed != pressed_) {
        // Stored before the signal and the callback, so both see the new state; a repeated call,
        // such as an ungrab after a release, stops at the check above.
        pressed_ = pressed;
        refresh();
        emit pressedChanged();
        if (onPressedChanged) {
            onPressedChanged(pressed_);
        }
    }
}

// Maps a pointer position to the value whose handle would be centred there. With a width of 224
// and a handle of 12 the span is 200, so x = 112 gives (112 - 6 - 6) / 200 = 0.5, the middle of
// the range. Positions beyond the ends clamp to them, and a slider too narrow for its handle
// yields from_.
double ValueSlider::valueAt(qreal x) const
{
    const qreal span = width() - 2 * kSliderPadding - handleSize_;
    const qreal position = span > 0 ? (x - kSliderPadding - handleSize_ / 2.0) / span : 0;
    return from_ + std::min<qreal>(std::max<qreal>(position, 0), 1) * (to_ - from_);
}

void ValueSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // Key repeats are not filtered, so a held arrow keeps stepping.
        setValue(std::max(from_, value_ - stepSize_));
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(std::min(to_, value_ + stepSize_));
        event->accept();
        return;
    default:
        // Ignored before the callback, so that an accept() made there stands; otherwise the key
        // goes on to the parent item.
        event->ignore();
        if (onUnhandledKey) {
            onUnhandledKey(event);
        }
    }
}

void ValueSlider::mousePressEvent(QMouseEvent* event)
{
    // Pressed first: onPressedChanged comes before the first onMoved, and a follow() made in
    // answer to the move cannot pull the handle away.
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

// Without this, a grab lost in mid-drag would leave the slider held, and follow() would no longer
// move it.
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
    // The share of the range as 0 to 1; an empty range draws the handle at the start instead of
    // dividing by zero.
    const qreal visual = to_ > from_ ? (clamped(value_) - from_) / (to_ - from_) : 0;
    const qreal middle = height() / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(90, 92, 96));
    painter->drawRoundedRect(QRectF(kSliderPadding, middle - 2, available, 4), 2, 2);
    painter->setBrush(fill_);
    painter->drawRoundedRect(QRectF(kSliderPadding, middle - 2, visual * available, 4), 2, 2);
    // The handle travels its own width less than the groove. At 0.5 in a width of 224 it starts at
    // 6 + 0.5 * 200 = 106 and its centre is at 112, the point valueAt() maps back to 0.5.
    const QRectF handle(kSliderPadding + visual * (available - handleSize_), middle - handleSize_ / 2.0, handleSize_,
                        handleSize_);
    roundedBox(painter, handle, handleSize_ / 2.0, pressed_ ? QColor(Qt::white) : kText, kFocusRing,
               hasActiveFocus() ? 2 : 0);
}

// --- BusyIndicator

BusyIndicator::BusyIndicator(QQuickItem* parent) : PaintedItem(parent)
{
    setSize(QSizeF(48, 48));
}

void BusyIndicator::setStep(int step)
{
    if (step != step_) {
        step_ = step;
        refresh();
    }
}

void BusyIndicator::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    const QPointF centre(width() / 2, height() / 2);
    for (int index = 0; index < 12; ++index) {
        // The spoke just reached is the brightest; the ones behind it fade.
        const int age = (step_ - index + 12) % 12;
        QColor colour(0, 209, 224);
        // Opacity falls evenly from 1 at age 0 to 0.15 at age 11, so the oldest spoke stays
        // faintly visible.
        colour.setAlphaF(1 - 0.85 * age / 11.0);
        // Saved and restored around each spoke, or the shifts and rotations would add up.
        painter->save();
        painter->translate(centre);
        // Twelve spokes of 30 degrees fill the circle, starting at the top and going clockwise.
        painter->rotate(index * 30);
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(-2.5, -height() / 2, 5, 13), 2.5, 2.5);
        painter->restore();
    }
}

// --- StandIn

StandIn::StandIn(const Look& look, QQuickItem* parent) : PaintedItem(parent), look_(look) {}

void StandIn::setBackdrop(const QColor& color)
{
    if (color != backdrop_) {
        backdrop_ = color;
        refresh();
    }
}

void StandIn::setText(const QString& text)
{
    if (text != text_) {
        text_ = text;
        refresh();
    }
}

void StandIn::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), backdrop_);
    // The smallest of three limits. With glyphSize 96 and glyphShare 4, an item of 640 by 240
    // allows 96, 160 and 60, so the side is 60.
    const qreal side = std::min<qreal>({qreal(look_.glyphSize), width() / look_.glyphShare, height() / look_.glyphShare});
    // Centred, then raised by glyphLift times the side: a lift of 0.5 moves a 60 point glyph up by
    // 30. The text line hangs from the glyph's bottom and moves with it.
    const QRectF glyph(QPointF((width() - side) / 2, (height() - side) / 2 - side * look_.glyphLift), QSizeF(side, side));
    paintGlyph(*painter, look_.glyph, glyph, look_.glyphColor);
    const QFont font = fontOfPixels(look_.pixelSize);
    const QFontMetricsF metrics(font);
    // Leaves 20 points free on the left and right; an item narrower than 40 gets a width of zero,
    // not a negative one.
    const QRectF line(20, glyph.bottom() + look_.gap, std::max<qreal>(0, width() - 40), metrics.height());
    painter->setFont(font);
    painter->setPen(look_.textColor);
    painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text_, Qt::ElideRight, line.width()));
}

}  // namespace desktop
