#pragma once

#include <QColor>
#include <QImage>


class QPainter;
class QRectF;

namespace desktop {

// Our own pictograms, drawn as vectors so that they are sharp at any scale.

enum class Glyph {
    Play,
    Pause,
    Volume,
    Muted,
    EnterFullScreen,
    LeaveFullScreen,
    // A screen outline with a triangle at its foot.
    AirPlay,
    // Playback failed: a play triangle struck through, inside a circle.
    Failure,
    // Play again, from the start or after a failure: an arrow turning back on itself.
    Replay,
    // Audio and subtitles: a caption box with two lines of text in it.
    Subtitles,
    // Speed: a dial with its needle past the middle.
    Speed,
};

inline const QColor kGlyphForeground{240, 240, 240};

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);

// The glyph drawn alone on a transparent image of `size` device pixels.
QImage glyphImage(Glyph glyph, QSize size, const QColor& color);


}  // namespace desktop
