/*
 * Splits an image id into a glyph name and an optional colour and returns the glyph as a picture,
 * or a transparent one for an unknown name.
 */
#include "GlyphImageProvider.h"

#include "Glyphs.h"

namespace {

constexpr int kDefaultSide = 64;

}  // namespace

GlyphImageProvider::GlyphImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage GlyphImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    const auto glyph = glyphs::fromName(parts.value(0));
    QColor color = glyphs::kForeground;
    if (parts.size() > 1) {
        // The id carries the digits alone, since a '#' in a URL would begin its fragment.
        color = QColor(QLatin1Char('#') + parts[1]);
    }
    // Each side falls back separately: a request of 32 by 0 gives 32 by 64.
    const QSize pixels(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide,
                       requestedSize.height() > 0 ? requestedSize.height() : kDefaultSide);
    QImage picture = glyph ? glyphs::image(*glyph, pixels, color.isValid() ? color : glyphs::kForeground)
                           : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!glyph) {
        picture.fill(Qt::transparent);
    }
    if (size != nullptr) {
        *size = picture.size();
    }
    return picture;
}
