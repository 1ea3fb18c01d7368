#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

// Our own pictograms, drawn as vectors so that they are sharp at any scale.
namespace glyphs {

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
};

inline const QColor kForeground{240, 240, 240};

void paint(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);

// The glyph drawn alone on a transparent image of `size` device pixels.
QImage image(Glyph glyph, QSize size, const QColor& color);

// "play", "pause", "volume", "muted", "enter-full-screen",
// "leave-full-screen", "airplay", "failure", "replay".
std::optional<Glyph> fromName(const QString& name);

}  // namespace glyphs
