#pragma once

#include "platform/AVPlayer.h"
#include "platform/desktop/appkit/ItemBacking.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace desktop {

class NowPlaying;
class PlayerViewItem;
class ScreenAwake;
class PlayerViewModel;
class QuickWindow;

// The player view's item: a plain container, which holds the player's own
// item (PlayerViewItem) once the player is known. In full screen it covers the whole window; otherwise
// it sits at its frame.
class PlayerViewBacking final : public ItemBacking {
public:
    PlayerViewBacking();
    ~PlayerViewBacking() override;

    void frameDidChange(NSView& view) override;

    void setPlayer(const std::shared_ptr<AVPlayer>& player);

    void setControlsEnabled(bool enabled);

protected:
    QRect placement(const NSView& view) const override;

private:
    void windowChanged(QuickWindow* window);
    void keepAwakeWhilePlaying();

    std::unique_ptr<QObject> connections_;
    NSView* view_ = nullptr;
    QPointer<PlayerViewItem> content_;
    QPointer<PlayerViewModel> model_;
    QPointer<QuickWindow> window_;
    std::unique_ptr<ScreenAwake> awake_;
    std::unique_ptr<NowPlaying> nowPlaying_;
    bool leftTheBus_ = false;
    bool controlsEnabled_ = true;
};

}  // namespace desktop
