#pragma once

#include "platform/desktop/routing/PlaybackState.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace desktop {

// What the desktop is told is playing (MPRIS's Player interface), made from
// what the player view shows: plain values, compared to send only what
// changed. The position is not among them: the desktop asks for it, and is
// told only of jumps (Seeked).
struct NowPlayingState {
    enum class Status { Playing, Paused, Stopped };

    // Where the view's playback is: `failed` and `remote` as the view has
    // them, `stopped` after a stop (paused at the start), `title` the
    // media's (see PlayerViewModel::title).
    struct Source {
        PlaybackState playback;
        bool failed = false;
        bool remote = false;
        bool stopped = false;
        QString title;
    };

    static NowPlayingState of(const Source& source);

    Status status = Status::Stopped;
    QString title;
    std::optional<std::int64_t> lengthMicroseconds;
    // 0..1, the player's 0..100.
    double volume = 1;
    bool canPlay = true;
    bool canPause = false;
    bool canSeek = false;

    bool operator==(const NowPlayingState&) const = default;

    // "Playing", "Paused" or "Stopped".
    QString statusName() const;
    // mpris:trackid, xesam:title and, once known, mpris:length.
    QVariantMap metadata() const;

    // The one video's track id: MPRIS wants one, and an object path not
    // under /org/mpris.
    static constexpr const char* kTrackId = "/org/tormalune/airplay/video";

    static std::int64_t microseconds(double seconds);
};

}  // namespace desktop
