#pragma once

#include "platform/desktop/controls/PaintedItem.h"

#include <QPointer>

namespace desktop {

class ChoiceMenuButton;
class ChoiceMenuModel;
class ControlButton;
class PlayerViewModel;
class TextLabel;
class ValueSlider;

// The floating bar over the video: play/pause, elapsed time, position,
// remaining time, mute, volume, audio and subtitles (when the media has a
// choice), speed, full screen. It shows the model's state and
// asks the model for what the person wants; it never hides itself. A focus
// scope: the keys stay on the control that has them while the bar shows.
class PlaybackControls final : public PaintedItem {
    Q_OBJECT

public:
    // Its size: as high as this, as wide as the view lets it be up to the maximum.
    static constexpr qreal kHeight = 44;
    static constexpr qreal kMaximumWidth = 640;

    PlaybackControls(PlayerViewModel* model, QQuickItem* parent = nullptr);

    // The model's state, shown.
    void sync();
    // The pointer, in this item's coordinates; outside when `inside` is false.
    void pointerAt(QPointF point, bool inside);
    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void layOut();
    // The track menu's rows and its button, when the tracks change.
    void syncTracks();

    QPointer<PlayerViewModel> model_;
    ControlButton* playPause_;
    TextLabel* elapsed_;
    ValueSlider* position_;
    TextLabel* remaining_;
    ControlButton* mute_;
    ValueSlider* volume_;
    ChoiceMenuModel* trackChoices_;
    ChoiceMenuModel* speedChoices_;
    ChoiceMenuButton* tracks_;
    ChoiceMenuButton* speed_;
    double shownSpeed_ = -1;
    bool tracksOffered_ = false;
    ControlButton* fullScreen_;
    bool pointerInside_ = false;
};

}  // namespace desktop
