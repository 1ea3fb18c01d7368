#pragma once

#include <QQuickImageProvider>

// Serves our glyphs to the window's items as "image://glyph/<name>/<rrggbb>",
// drawn at the size the item asks for, so that they stay sharp at any scale.
class GlyphImageProvider final : public QQuickImageProvider {
public:
    GlyphImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
