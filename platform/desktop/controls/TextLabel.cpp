/*
 * Shows one line of text through a child item, ink_, that is only as large as the text. Setters
 * that affect the size go through updateImplicitSize(), which measures the text and has placeInk()
 * position the child; the child's paint then calls back into paintText(). Changes of the text's
 * look also refresh the ink themselves, since its place may stay the same. When the label is
 * accessible, changes of text, name and visibility are reported to assistive tools.
 */
#include "platform/desktop/controls/TextLabel.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/controls/Painting.h"
#include "platform/desktop/controls/TextInk.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace desktop {


TextLabel::TextLabel(QQuickItem* parent) : QQuickItem(parent), ink_(new TextInk(this)), font_(QGuiApplication::font())
{
    // The height comes from the font alone, so a label without text is already one line high.
    updateImplicitSize();
}

void TextLabel::placeInk()
{
    // Never larger than the label; when the label is narrower than the text, paintText() shortens
    // it to fit.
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
    // A text 51 wide centred in a label of 200 gives x = 74.5, rounded to 75. An unchanged place
    // costs no repaint here, so callers that change only the look must refresh the ink.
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
    if (change == ItemVisibleHasChanged && accessible_) {
        tellAssistiveTools(this, value.boolValue ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    }
    QQuickItem::itemChange(change, value);
}

void TextLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    // Kept because the text update event below needs the old text as well as the new.
    const QString before = text_;
    text_ = text;
    updateImplicitSize();
    ink_->refresh();
    emit textChanged();
    if (accessible_) {
        // A name set explicitly hides the text from accessibleName(), so then a new text does not
        // change the name.
        if (accessibleName_.isEmpty()) {
            tellAssistiveTools(this, QAccessible::NameChanged);
        }
        if (textAsDescription_) {
            tellAssistiveTools(this, QAccessible::DescriptionChanged);
        }
        if (QAccessible::isActive()) {
            // Reports the whole text as replaced from offset 0, without working out which part
            // differs.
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
    // Lets Qt choose another fixed-width font when none matches the family name.
    font_.setStyleHint(QFont::Monospace);
    updateImplicitSize();
    ink_->refresh();
}

void TextLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    // Alignment changes no measure, so placing the ink again is enough; the refresh is for
    // paintText(), which uses the alignment too.
    placeInk();
    ink_->refresh();
}

void TextLabel::setOutline(const QColor& color)
{
    // An invalid colour turns the outline off and takes its margin away.
    outline_ = color;
    updateImplicitSize();
    ink_->refresh();
}

void TextLabel::setMinimumWidth(qreal width)
{
    minimumWidth_ = width;
    updateImplicitSize();
}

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
            tellAssistiveTools(this, QAccessible::NameChanged);
        }
    }
}

void TextLabel::updateImplicitSize()
{
    const QFontMetricsF metrics(font_);
    // One point on each side for the shifted copies in paintText(): an advance of 50.3 becomes 51
    // + 2 = 53.
    const qreal margin = outline_.isValid() ? 2 : 0;
    textWidth_ = std::ceil(metrics.horizontalAdvance(text_)) + margin;
    textHeight_ = std::ceil(metrics.height()) + margin;
    // The minimum widens the label only; the ink keeps the text's own width.
    setImplicitWidth(std::max(minimumWidth_, textWidth_));
    setImplicitHeight(textHeight_);
    // Called directly because a new text width need not change the label's geometry, for example
    // below the minimum width, and then geometryChange() would not come.
    placeInk();
}

void TextLabel::paintText(QPainter* painter, const QRectF& box) const
{
    painter->setFont(font_);
    const QString shown = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, box.width());
    if (outline_.isValid()) {
        painter->setPen(outline_);
        // Four copies, each one point off, form the outline; the text goes on top of them last, or
        // they would cover it.
        for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
            painter->drawText(box.translated(offset), int(alignment_), shown);
        }
    }
    painter->setPen(color_);
    painter->drawText(box, int(alignment_), shown);
}

}  // namespace desktop
