#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace desktop {

// What libmpv's fill of the frame leaves wrong, painted first in the scene.
// libmpv fills the whole frame with the window's colour before it draws the
// video (see VideoRenderer), so the bars beside the video are painted black
// here, or the whole video's place while libmpv has no video. Until libmpv is
// seen to fill with the window's colour, the band around the video's place is
// painted in it too. In the usual case (a video the shape of its place) that
// is a few lines of pixels, or nothing. Main thread, but for what the scene
// graph asks for on the render thread.
class VideoBackdrop final : public QQuickItem {
public:
    explicit VideoBackdrop(QQuickItem* parent);

    // Main thread, in the scene's coordinates: the video's place, whether to
    // paint around it, and where in it the video is.
    void place(QSizeF size, QRectF hole, bool band, std::optional<QRectF> video);

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;

private:
    QRectF hole_;
    bool band_ = true;
    std::optional<QRectF> video_;
};

}  // namespace desktop
