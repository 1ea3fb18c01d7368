/*
 * Maps the media key codes to calls on the player's model. A key first passes through handles(),
 * then the model is told of activity, and last one model call carries out the key; the result
 * tells the caller whether the key was taken.
 */
#include "platform/desktop/controls/MediaKeys.h"

#include "platform/desktop/controls/PlayerViewModel.h"

#include <Qt>

namespace desktop {

bool MediaKeys::act(PlayerViewModel& model, int key)
{
    // Checked before noteActivity(), so a key that is not ours leaves the model untouched. Both
    // switches must list the same keys.
    if (!handles(key)) {
        return false;
    }
    // Shown, as for any key, so that what the key did can be seen.
    model.noteActivity();
    switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        model.togglePlayPause();
        return true;
    case Qt::Key_MediaPause:
        model.pause();
        return true;
    case Qt::Key_MediaStop:
        model.stop();
        return true;
    case Qt::Key_VolumeMute:
        model.toggleMute();
        return true;
    case Qt::Key_VolumeUp:
        model.setVolume(model.volume() + kVolumeStep);
        return true;
    case Qt::Key_VolumeDown:
        model.setVolume(model.volume() - kVolumeStep);
        return true;
    default:
        return false;
    }
}

bool MediaKeys::handles(int key)
{
    switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaStop:
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeUp:
    case Qt::Key_VolumeDown:
        return true;
    default:
        return false;
    }
}

}  // namespace desktop
