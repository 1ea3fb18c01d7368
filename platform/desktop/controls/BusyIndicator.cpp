/*
 * Paints a ring of twelve fading spokes; it has no timer of its own and turns only as setStep() is
 * given new values.
 */
#include "platform/desktop/controls/BusyIndicator.h"

#include "platform/desktop/controls/Painting.h"

#include <QPainter>

#include <cmath>

namespace desktop {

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
        // Alpha runs from 1 at age 0 down to 0.15 at age 11. At step 3, spoke 3 has age 0, spoke 2
        // age 1 and spoke 4 age 11.
        colour.setAlphaF(1 - 0.85 * age / 11.0);
        painter->save();
        painter->translate(centre);
        painter->rotate(index * 30);
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(-2.5, -height() / 2, 5, 13), 2.5, 2.5);
        painter->restore();
    }
}

}  // namespace desktop
