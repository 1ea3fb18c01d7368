#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

// Our own pictograms, drawn as vectors so they are sharp at any scale.
namespace glyphs {

inline const QColor kForeground{240, 240, 240};

QIcon play();
QIcon pause();
QIcon volume(bool muted);
QIcon fullScreen(bool leave);
// A screen outline with a triangle at its foot.
QIcon airPlay();

void paintAirPlay(QPainter& painter, const QRectF& box, const QColor& color);
// Playback failed: a play triangle struck through, inside a circle. No text.
void paintFailure(QPainter& painter, const QRectF& box, const QColor& color);

}  // namespace glyphs
