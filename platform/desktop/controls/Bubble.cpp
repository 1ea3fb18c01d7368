/*
 * Draws one line of text in a rounded box that follows the text's size. A new message or maximum
 * width goes through resize() and then a repaint, and paint() elides the text to whatever width
 * resulted. The kind, fixed at construction, picks font size, padding and colours.
 */
#include "platform/desktop/controls/Bubble.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/controls/Painting.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace desktop {

Bubble::Bubble(Kind kind, QQuickItem* parent)
    : PaintedItem(parent), kind_(kind), font_(fontOfPixels(kind == Kind::ToolTip ? 12 : 14))
{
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
        tellAssistiveTools(this, QAccessible::NameChanged);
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
    // Both sides together: the widths 16 and 28 are twice the insets of 8 and 14 in paint(), so
    // they have to change together.
    const QSizeF padding = kind_ == Kind::ToolTip ? QSizeF(16, 10) : QSizeF(28, 14);
    // Rounding up keeps a fractional advance from being elided: a tooltip text 61.3 wide gives 62
    // + 16 = 78. A negative maximum ends as width 0.
    setSize(QSizeF(std::max<qreal>(0, std::min(std::ceil(metrics.horizontalAdvance(message_)) + padding.width(),
                                                 maximumWidth_)),
                   std::ceil(metrics.height()) + padding.height()));
}

void Bubble::paint(QPainter* painter)
{
    const QRectF box = boundingRect();
    if (kind_ == Kind::ToolTip) {
        paintRoundedBox(*painter, box, 5, QColor(30, 32, 36), QColor(58, 60, 64), 1);
    } else {
        paintRoundedBox(*painter, box, 8, QColor(30, 32, 36, 235));
    }
    const qreal sides = kind_ == Kind::ToolTip ? 8 : 14;
    const QRectF line = box.adjusted(sides, 0, -sides, 0);
    painter->setFont(font_);
    painter->setPen(kControlText);
    painter->drawText(line, Qt::AlignCenter, QFontMetricsF(font_).elidedText(message_, Qt::ElideRight, line.width()));
}

}  // namespace desktop
