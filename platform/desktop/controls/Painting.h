#pragma once

#include "platform/desktop/controls/Glyph.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace desktop {

// What the painted items share of their look.
inline const QColor kFocusRing(0, 209, 224);
inline const QColor kControlText(240, 240, 240);

// The application's font at `pixels`.
QFont fontOfPixels(int pixels);

// A rounded box filled with `fill`, with a border when `borderWidth` is more than 0.
void paintRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& border = {},
                     qreal borderWidth = 0);

// The face of one of our buttons: a rounded box filled with `fill`, ringed
// while the button has the keys, its glyph centred, `glyphSide` points square.
void paintButtonFace(QPainter& painter, const QRectF& box, const QColor& fill, bool focused, Glyph glyph,
                     qreal glyphSide);

}  // namespace desktop
