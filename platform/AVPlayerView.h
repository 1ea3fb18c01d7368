#pragma once

#include "platform/AVPlayer.h"
#include "platform/NSView.h"

#include <memory>

enum class AVPlayerViewControlsStyle : int {
    AVPlayerViewControlsStyleNone = 0,
    AVPlayerViewControlsStyleInline = 1,
    AVPlayerViewControlsStyleFloating = 2,
    AVPlayerViewControlsStyleMinimal = 3,
};

// Shows a player's video, with playback controls over it: play/pause, a seek
// bar with elapsed and remaining time, volume and mute, full screen. The
// floating controls show on pointer movement and hide after a few idle seconds
// while playing; space, the left and right arrows and "f" work from the
// keyboard. A failure to load shows a plain glyph in place of the video.
class AVPlayerView final : public NSView {
public:
    static std::shared_ptr<AVPlayerView> initWithFrame(NSRect frame);

    // The view holds the player strongly; its controls act on this player.
    void setPlayer(std::shared_ptr<AVPlayer> player);
    const std::shared_ptr<AVPlayer>& player() const { return player_; }

    void setControlsStyle(AVPlayerViewControlsStyle style);
    AVPlayerViewControlsStyle controlsStyle() const { return controlsStyle_; }

    AVPlayerView(NSRect frame, std::unique_ptr<Backing> backing);

private:
    std::shared_ptr<AVPlayer> player_;
    AVPlayerViewControlsStyle controlsStyle_ = AVPlayerViewControlsStyle::AVPlayerViewControlsStyleInline;
};
