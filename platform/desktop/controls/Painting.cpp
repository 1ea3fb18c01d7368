/*
 * Draws the rounded box that painted controls share and builds a button's face from it, the box
 * first and the glyph after, so that the glyph lies on top.
 */
#include "platform/desktop/controls/Painting.h"

#include <QGuiApplication>
#include <QPainter>

namespace desktop {

QFont fontOfPixels(int pixels)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    return font;
}

void paintRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& border,
                     qreal borderWidth)
{
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // Qt centres a stroke on the outline, so half the border would fall outside `box`: a ring 2
    // wide moves the outline in by 1.
    const qreal inset = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
}

void paintButtonFace(QPainter& painter, const QRectF& box, const QColor& fill, bool focused, Glyph glyph,
                     qreal glyphSide)
{
    paintRoundedBox(painter, box, 6, fill, kFocusRing, focused ? 2 : 0);
    const QPointF corner = box.center() - QPointF(glyphSide / 2, glyphSide / 2);
    paintGlyph(painter, glyph, QRectF(corner, QSizeF(glyphSide, glyphSide)), kControlText);
}

}  // namespace desktop
