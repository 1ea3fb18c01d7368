#pragma once

namespace desktop {

class PlayerViewModel;

// The keyboard's media keys, as Qt names them (XF86AudioPlay is
// Qt::Key_MediaPlay, XF86AudioMute Qt::Key_VolumeMute, ...), acting on the
// player: play and pause, stop (paused at the start), mute, louder and
// softer. A keyboard's one play/pause key sends XF86AudioPlay, so Play
// plays or pauses, as the desktop's players take it; Pause only pauses.
// Next and previous do nothing: there is one video. Not taken, they go on to
// the focused item as any other key.
class MediaKeys final {
public:
    // How much louder or softer one press makes it, in per cent.
    static constexpr double kVolumeStep = 5;

    // Whether `key` is a media key, which then acted on `model`.
    static bool act(PlayerViewModel& model, int key);
    static bool handles(int key);
};

}  // namespace desktop
