/*
 * Draws the pictograms from fractions of a box, so one set of numbers serves any size. The icon
 * functions hand a drawing lambda to makeIcon, which runs it once for each icon mode on a fresh
 * pixmap. paintAirPlay and paintFailure draw straight into a caller's painter instead, so they
 * honour the box's origin and restore the painter's state.
 */
#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace glyphs {
namespace {

constexpr int kIconSize = 64;

// Calls `draw` with a box that starts at (0, 0). The pause, volume and full-screen lambdas rely on
// this: they use the box's width and height and ignore its origin.
template <typename Draw>
QIcon makeIcon(Draw draw)
{
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        QPixmap pixmap(kIconSize, kIconSize);
        // A new pixmap's contents are undefined until filled; transparency keeps the background
        // clear around the glyph.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = kForeground;
        if (mode == QIcon::Disabled) {
            // 110 of 255 leaves the disabled glyph at about 43% opacity.
            color.setAlpha(110);
        } else if (mode == QIcon::Active) {
            color = Qt::white;
        }
        draw(painter, QRectF(0, 0, kIconSize, kIconSize), color);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

// In a 64 by 64 box at the origin the corners are about (17.9, 11.5), (52.5, 32) and (17.9, 52.5).
// Offsets start at the box's top left, so paintFailure can pass a smaller box placed elsewhere.
QPolygonF playTriangle(const QRectF& box)
{
    return QPolygonF({box.topLeft() + QPointF(box.width() * 0.28, box.height() * 0.18),
                      box.topLeft() + QPointF(box.width() * 0.82, box.height() * 0.5),
                      box.topLeft() + QPointF(box.width() * 0.28, box.height() * 0.82)});
}

}  // namespace

QIcon play()
{
    return makeIcon([](QPainter& painter, const QRectF& box, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(playTriangle(box));
    });
}

QIcon pause()
{
    return makeIcon([](QPainter& painter, const QRectF& box, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bars cover 0.27 to 0.43 and 0.57 to 0.73 of the width, which leaves them symmetrical
        // about the middle.
        const double barWidth = box.width() * 0.16;
        painter.drawRoundedRect(QRectF(box.width() * 0.27, box.height() * 0.2, barWidth, box.height() * 0.6), 3, 3);
        painter.drawRoundedRect(QRectF(box.width() * 0.57, box.height() * 0.2, barWidth, box.height() * 0.6), 3, 3);
    });
}

QIcon volume(bool muted)
{
    return makeIcon([muted](QPainter& painter, const QRectF& box, const QColor& color) {
        const double w = box.width();
        const double h = box.height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(w * 0.12, h * 0.38), QPointF(w * 0.28, h * 0.38), QPointF(w * 0.48, h * 0.2),
                                       QPointF(w * 0.48, h * 0.8), QPointF(w * 0.28, h * 0.62), QPointF(w * 0.12, h * 0.62)}));
        QPen pen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (muted) {
            painter.drawLine(QPointF(w * 0.6, h * 0.36), QPointF(w * 0.86, h * 0.64));
            painter.drawLine(QPointF(w * 0.86, h * 0.36), QPointF(w * 0.6, h * 0.64));
        } else {
            // Qt counts arc angles in sixteenths of a degree, from three o'clock. Starting at -50
            // and spanning 100 degrees gives a wave that opens evenly above and below the
            // speaker's axis.
            painter.drawArc(QRectF(w * 0.36, h * 0.32, w * 0.3, h * 0.36), -50 * 16, 100 * 16);
            painter.drawArc(QRectF(w * 0.3, h * 0.2, w * 0.52, h * 0.6), -50 * 16, 100 * 16);
        }
    });
}

QIcon fullScreen(bool leave)
{
    return makeIcon([leave](QPainter& painter, const QRectF& box, const QColor& color) {
        const double w = box.width();
        const double h = box.height();
        QPen pen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // `near` places the elbow of each corner mark and `far` the ends of its arms. Entering
        // puts the elbow at 0.18 with arms reaching in to 0.38; leaving swaps them, so the elbow
        // sits towards the centre.
        const double near = leave ? 0.38 : 0.18;
        const double far = leave ? 0.18 : 0.38;
        // Four corners, pointing out to enter and in to leave.
        for (const auto& [sx, sy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            // Mirrors the top-left mark into the other corners: with sx = 1, a fraction of 0.18
            // lands at 0.82 of the width.
            const auto x = [&](double fraction) { return sx == 0 ? w * fraction : w * (1 - fraction); };
            const auto y = [&](double fraction) { return sy == 0 ? h * fraction : h * (1 - fraction); };
            painter.drawPolyline(QPolygonF({QPointF(x(near), y(far)), QPointF(x(near), y(near)), QPointF(x(far), y(near))}));
        }
    });
}

void paintAirPlay(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double w = box.width();
    const double h = box.height();
    const QPointF origin = box.topLeft();
    // Below a width of about 21 the 7% stroke would be thinner than 1.5, so it is held there to
    // stay visible.
    QPen pen(color, std::max(1.5, w * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The screen: open at the bottom centre where the triangle stands.
    QPainterPath screen;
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
    painter.restore();
}

QIcon airPlay()
{
    return makeIcon([](QPainter& painter, const QRectF& box, const QColor& color) { paintAirPlay(painter, box, color); });
}

void paintFailure(QPainter& painter, const QRectF& box, const QColor& color)
{
    const double side = std::min(box.width(), box.height());
    // The largest square centred in the box keeps the circle round: a 200 by 100 box at the origin
    // gives a side of 100 starting at x = 50.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, side * 0.06, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset leaves room for the stroke: half of its 0.06 lies outside the ellipse, which still
    // ends 0.02 of the side within the square.
    painter.drawEllipse(square.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(playTriangle(square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2)));
    // The triangle was filled without an outline, so the pen has to be set again for the strike.
    painter.setPen(pen);
    painter.drawLine(square.topLeft() + QPointF(side * 0.2, side * 0.2), square.bottomRight() - QPointF(side * 0.2, side * 0.2));
    painter.restore();
}

}  // namespace glyphs
