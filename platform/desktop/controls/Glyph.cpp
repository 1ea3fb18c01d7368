/*
 * Draws the player's icons as vector shapes, so that one description serves any size. paintGlyph()
 * picks the painter function for a glyph and shields the caller's painter state; glyphImage() runs
 * the same code on a transparent image. Coordinates are fractions of the box given, measured from
 * its top left with y growing downwards. The helpers set pen and brush for themselves and rely on
 * paintGlyph() to put the old ones back.
 */
#include "platform/desktop/controls/Glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace desktop {

namespace {

// Shared by the play and failure glyphs. In a box of 100 by 100 at the origin the corners are (28,
// 18), (82, 50) and (28, 82).
QPolygonF playTriangle(const QRectF& box)
{
    return QPolygonF({box.topLeft() + QPointF(box.width() * 0.28, box.height() * 0.18),
                      box.topLeft() + QPointF(box.width() * 0.82, box.height() * 0.5),
                      box.topLeft() + QPointF(box.width() * 0.28, box.height() * 0.82)});
}

void paintPlay(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(playTriangle(box));
}

void paintPause(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The bars cover 0.27 to 0.43 and 0.57 to 0.73 of the width, mirror images about the middle; a
    // new width needs new left edges to stay centred.
    const double barWidth = box.width() * 0.16;
    const double radius = box.width() * 0.05;
    painter.drawRoundedRect(QRectF(box.x() + box.width() * 0.27, box.y() + box.height() * 0.2, barWidth, box.height() * 0.6),
                            radius, radius);
    painter.drawRoundedRect(QRectF(box.x() + box.width() * 0.57, box.y() + box.height() * 0.2, barWidth, box.height() * 0.6),
                            radius, radius);
}

void paintVolume(QPainter& painter, const QRectF& box, const QColor& color, bool muted)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF o = box.topLeft();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The speaker: a narrow block from 0.12 to 0.28 of the width that flares out to full height at
    // 0.48.
    painter.drawPolygon(QPolygonF({o + QPointF(w * 0.12, h * 0.38), o + QPointF(w * 0.28, h * 0.38),
                                   o + QPointF(w * 0.48, h * 0.2), o + QPointF(w * 0.48, h * 0.8),
                                   o + QPointF(w * 0.28, h * 0.62), o + QPointF(w * 0.12, h * 0.62)}));
    painter.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    if (muted) {
        // The cross takes the place of the sound waves, to the right of the speaker's edge at
        // 0.48.
        painter.drawLine(o + QPointF(w * 0.6, h * 0.36), o + QPointF(w * 0.86, h * 0.64));
        painter.drawLine(o + QPointF(w * 0.86, h * 0.36), o + QPointF(w * 0.6, h * 0.64));
    } else {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -50 degrees and sweeping 100 gives a wave symmetrical about the horizontal.
        // Both arcs are centred at half the height; they reach 0.66 and 0.82 of the width.
        painter.drawArc(QRectF(o.x() + w * 0.36, o.y() + h * 0.32, w * 0.3, h * 0.36), -50 * 16, 100 * 16);
        painter.drawArc(QRectF(o.x() + w * 0.3, o.y() + h * 0.2, w * 0.52, h * 0.6), -50 * 16, 100 * 16);
    }
}

void paintFullScreen(QPainter& painter, const QRectF& box, const QColor& color, bool leave)
{
    const double w = box.width();
    const double h = box.height();
    painter.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // `near` places the corner's vertex and `far` the ends of its two arms, both measured from the
    // box's edges. Entering has the vertex at 0.18 and arms running inwards to 0.38; leaving swaps
    // the two, which turns each corner round.
    const double near = leave ? 0.38 : 0.18;
    const double far = leave ? 0.18 : 0.38;
    // Four corners, pointing out to enter and in to leave.
    for (const auto& [sx, sy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        // Mirrors the fraction for the right-hand corners: 0.18 becomes 0.82. The next line does
        // the same for the bottom ones, so one polyline serves all four.
        const auto x = [&](double fraction) { return box.x() + (sx == 0 ? w * fraction : w * (1 - fraction)); };
        const auto y = [&](double fraction) { return box.y() + (sy == 0 ? h * fraction : h * (1 - fraction)); };
        painter.drawPolyline(QPolygonF({QPointF(x(near), y(far)), QPointF(x(near), y(near)), QPointF(x(far), y(near))}));
    }
}

void paintAirPlay(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF origin = box.topLeft();
    // The floor keeps the outline visible in small boxes: at a width of 20, 0.07 would give 1.4,
    // and 1.5 is used.
    painter.setPen(QPen(color, std::max(1.5, w * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The screen: open at the bottom centre where the triangle stands.
    QPainterPath screen;
    // The path is left unclosed. At this height the triangle spans about 0.40 to 0.60 of the
    // width, so ends at 0.34 and 0.66 leave a gap on either side.
    screen.moveTo(origin + QPointF(w * 0.34, h * 0.68));
    screen.lineTo(origin + QPointF(w * 0.1, h * 0.68));
    screen.lineTo(origin + QPointF(w * 0.1, h * 0.16));
    screen.lineTo(origin + QPointF(w * 0.9, h * 0.16));
    screen.lineTo(origin + QPointF(w * 0.9, h * 0.68));
    screen.lineTo(origin + QPointF(w * 0.66, h * 0.68));
    painter.drawPath(screen);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({origin + QPointF(w * 0.5, h * 0.56), origin + QPointF(w * 0.74, h * 0.86),
                                   origin + QPointF(w * 0.26, h * 0.86)}));
}

void paintFailure(QPainter& painter, const QRectF& box, const QColor& color)
{
    // Works in a centred square so that the ring stays round in an oblong box: 100 by 60 gives a
    // side of 60, starting at x = 20.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QPen pen(color, side * 0.06, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset of 0.05 exceeds half the pen's width, 0.03, so the stroke stays inside the square.
    painter.drawEllipse(square.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(playTriangle(square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2)));
    painter.setPen(pen);
    // The stroke's ends lie about 0.42 of the side from the centre, just inside the ring's radius
    // of 0.45.
    painter.drawLine(square.topLeft() + QPointF(side * 0.2, side * 0.2), square.bottomRight() - QPointF(side * 0.2, side * 0.2));
}

void paintSubtitles(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF o = box.topLeft();
    painter.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(o.x() + w * 0.16, o.y() + h * 0.24, w * 0.68, h * 0.52), w * 0.08, w * 0.08);
    // Two rows of text, each from 0.28 to 0.72 of the width, broken at different places so that
    // they read as words.
    painter.drawLine(o + QPointF(w * 0.28, h * 0.44), o + QPointF(w * 0.5, h * 0.44));
    painter.drawLine(o + QPointF(w * 0.58, h * 0.44), o + QPointF(w * 0.72, h * 0.44));
    painter.drawLine(o + QPointF(w * 0.28, h * 0.58), o + QPointF(w * 0.4, h * 0.58));
    painter.drawLine(o + QPointF(w * 0.48, h * 0.58), o + QPointF(w * 0.72, h * 0.58));
}

void paintSpeed(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF o = box.topLeft();
    painter.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // A dial open at the bottom: from 20 degrees below three o'clock, anticlockwise over the top,
    // to 20 degrees below nine o'clock.
    painter.drawArc(QRectF(o.x() + w * 0.16, o.y() + h * 0.22, w * 0.68, h * 0.68), -20 * 16, 220 * 16);
    // The centre of the arc's rectangle, 0.22 + 0.68 / 2 = 0.56 down; moving the dial means moving
    // this too.
    const QPointF centre = o + QPointF(w * 0.5, h * 0.56);
    // The needle is about 0.27 long in a square box, short of the dial's radius of 0.34.
    painter.drawLine(centre, o + QPointF(w * 0.68, h * 0.36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, w * 0.06, w * 0.06);
}

void paintReplay(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double side = std::min(box.width(), box.height());
    const QRectF circle(box.center().x() - side * 0.3, box.center().y() - side * 0.3, side * 0.6, side * 0.6);
    painter.setPen(QPen(color, side * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Three quarters of a turn, open at the top right, where the arrow points back.
    painter.drawArc(circle, 60 * 16, 290 * 16);
    // The arc's starting point, at 60 degrees on a radius of 0.3: 0.5 and 0.866 are its cosine and
    // sine, the latter negated because y grows downwards. A different start angle needs different
    // factors here, or the arrowhead comes off the arc.
    const QPointF tip = circle.center() + QPointF(side * 0.3 * 0.5, -side * 0.3 * 0.866);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({tip + QPointF(side * 0.16, -side * 0.05), tip + QPointF(-side * 0.04, -side * 0.17),
                                   tip + QPointF(-side * 0.02, side * 0.14)}));
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color)
{
    // The helpers change pen and brush and the next line the render hint; save and restore keep
    // that from the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // There is no default case, so compilers that check switches over enums can point out a glyph
    // added without a drawing. Such a glyph would paint nothing.
    switch (glyph) {
    case Glyph::Play:
        paintPlay(painter, box, color);
        break;
    case Glyph::Pause:
        paintPause(painter, box, color);
        break;
    case Glyph::Volume:
    case Glyph::Muted:
        paintVolume(painter, box, color, glyph == Glyph::Muted);
        break;
    case Glyph::EnterFullScreen:
    case Glyph::LeaveFullScreen:
        paintFullScreen(painter, box, color, glyph == Glyph::LeaveFullScreen);
        break;
    case Glyph::AirPlay:
        paintAirPlay(painter, box, color);
        break;
    case Glyph::Failure:
        paintFailure(painter, box, color);
        break;
    case Glyph::Replay:
        paintReplay(painter, box, color);
        break;
    case Glyph::Subtitles:
        paintSubtitles(painter, box, color);
        break;
    case Glyph::Speed:
        paintSpeed(painter, box, color);
        break;
    }
    painter.restore();
}

QImage glyphImage(Glyph glyph, QSize size, const QColor& color)
{
    // QPainter cannot paint on a null image, so an empty size becomes at least 1 by 1, and the
    // result can be larger than was asked for.
    QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, and the glyphs cover only part of them.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The box comes from the picture's size, not from `size`, which may have been enlarged above.
    paintGlyph(painter, glyph, QRectF(QPointF(0, 0), QSizeF(picture.size())), color);
    return picture;
}

}  // namespace desktop
