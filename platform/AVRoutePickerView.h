#pragma once

#include "platform/AVPlayer.h"
#include "platform/NSView.h"

#include <memory>

// A button whose menu lists where the player's media can play: this computer,
// and the AirPlay displays on the network. Picking a display sends the
// player's video there when the player allows external playback.
class AVRoutePickerView final : public NSView {
public:
    static std::shared_ptr<AVRoutePickerView> initWithFrame(NSRect frame);

    // The picker holds the player strongly and routes its playback.
    void setPlayer(std::shared_ptr<AVPlayer> player);
    const std::shared_ptr<AVPlayer>& player() const { return player_; }

    AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing);

private:
    std::shared_ptr<AVPlayer> player_;
};
