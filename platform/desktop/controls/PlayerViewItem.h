#pragma once

#include <QPointer>
#include <QQuickItem>

namespace desktop {

class Bubble;
class BusyIndicator;
class PlaybackControls;
class PlayerViewModel;
class StandIn;
class TextLabel;
class VideoItem;

// The player view: the video (drawn beneath this scene by libmpv), the
// floating controls over it, and what stands in for the video when there is
// none to show: the loading indicator, the failure glyph with its reason, and
// the picture of the video playing on another display. It takes the keys
// that reach it from the video or, unhandled, from a control, and the
// pointer's movement over the whole view.
class PlayerViewItem final : public QQuickItem {
    Q_OBJECT

public:
    PlayerViewItem(PlayerViewModel* model, QQuickItem* parent = nullptr);

    VideoItem* video() const { return video_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void sync();
    void syncControlsShown();
    void announce();
    void layOut();
    void sizeStandIn(StandIn* standIn);
    void pointerAt(QPointF point, bool inside);

    QPointer<PlayerViewModel> model_;
    VideoItem* video_;
    StandIn* failure_;
    StandIn* elsewhere_;
    BusyIndicator* busy_;
    TextLabel* busyText_;
    PlaybackControls* controls_;
    Bubble* notice_;
    // Where the pointer last was over the view, for controls that show under it.
    QPointF pointer_;
    bool pointerInside_ = false;
};

}  // namespace desktop
