/*
 * Paints a backdrop, a glyph and one line of text in place of the video. The look is fixed at
 * construction; backdrop and text can change later, and only a real change asks for a repaint.
 * Everything is laid out anew from the item's size at each paint, the line hanging from the
 * glyph's lower edge.
 */
#include "platform/desktop/controls/StandIn.h"

#include "platform/desktop/controls/Painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace desktop {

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
    // The smallest of three limits: with a glyphSize of 96 and a glyphShare of 4, an item of 320 x
    // 200 allows 96, 80 and 50, so the side is 50.
    const qreal side = std::min<qreal>({qreal(look_.glyphSize), width() / look_.glyphShare, height() / look_.glyphShare});
    const QRectF glyph(QPointF((width() - side) / 2, (height() - side) / 2 - side * look_.glyphLift), QSizeF(side, side));
    paintGlyph(*painter, look_.glyph, glyph, look_.glyphColor);
    const QFont font = fontOfPixels(look_.pixelSize);
    const QFontMetricsF metrics(font);
    // Keeps 20 free on each side; an item narrower than 40 gets a width of 0, not a negative one.
    const QRectF line(20, glyph.bottom() + look_.gap, std::max<qreal>(0, width() - 40), metrics.height());
    painter->setFont(font);
    painter->setPen(look_.textColor);
    painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text_, Qt::ElideRight, line.width()));
}

}  // namespace desktop
