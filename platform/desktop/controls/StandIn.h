#pragma once

#include "platform/desktop/controls/Glyph.h"
#include "platform/desktop/controls/PaintedItem.h"

#include <QColor>
#include <QString>

namespace desktop {

// What stands in for the video: a backdrop, a glyph and one line under it
// (a failure and its reason; the picture playing on another display).
class StandIn : public PaintedItem {
    Q_OBJECT

public:
    struct Look {
        Glyph glyph;
        QColor glyphColor;
        int glyphSize;        // at most, in points
        int glyphShare;       // and at most this part of the width and the height
        double glyphLift;     // the glyph's centre above the item's, in glyph heights
        int gap;              // between the glyph and the line
        QColor textColor;
        int pixelSize;
    };
    StandIn(const Look& look, QQuickItem* parent = nullptr);
    void setBackdrop(const QColor& color);
    void setText(const QString& text);
    void paint(QPainter* painter) override;

private:
    Look look_;
    QColor backdrop_{Qt::black};
    QString text_;
};

}  // namespace desktop
