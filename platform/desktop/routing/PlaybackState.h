#pragma once

#include <QString>

#include <optional>

namespace desktop {

// What the player view shows of playback, wherever it happens.
struct PlaybackState {
    double position = 0;
    std::optional<double> duration;
    // True unless playing or about to play: the play/pause button offers "Play".
    bool paused = true;
    // Opening, seeking, buffering, or a receiver connecting: frames are not
    // flowing yet.
    bool waiting = false;
    // At the end of the media, its last frame kept: playing starts it over.
    bool ended = false;
    double volume = 100;
    bool muted = false;
    // The rate it plays at when playing: 1 is normal.
    double speed = 1;

    bool operator==(const PlaybackState&) const = default;
};

// "1:02:03" or "2:03".
QString formatPlaybackTime(double seconds);

}  // namespace desktop
