#pragma once

#include <QQuickPaintedItem>

namespace desktop {

// The small items the window draws besides the video: labels, buttons,
// sliders, the loading indicator, notices. Each paints itself with QPainter
// into a texture of its own, at the window's device pixel ratio, and only
// when what it shows has changed.
//
// They are C++ rather than QML on purpose: the QML engine, with Qt Quick's
// types loaded into it, cost the helper about 18 MiB of its peak memory in
// steady playback (measured against the same window without it), more than
// the whole of Qt Quick's scene graph and these items. The route menu and the
// PIN dialog, which few open, stay QML and bring the engine only then.
//
// Main thread only.
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit PaintedItem(QQuickItem* parent = nullptr);

    // Repaints once shown. A hidden item that asks for a repaint still makes
    // the window draw a frame, video and all; so a hidden item only notes it.
    void refresh();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool stale_ = false;
};

}  // namespace desktop
