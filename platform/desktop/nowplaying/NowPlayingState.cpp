#include "platform/desktop/nowplaying/NowPlayingState.h"

#include <QDBusObjectPath>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace desktop {

NowPlayingState NowPlayingState::of(const Source& source)
{
    const PlaybackState& playback = source.playback;
    NowPlayingState state;
    // At the end here the last frame stays, but nothing plays on: stopped,
    // as after a failure. A receiver's media has no end of its own here.
    const bool endedHere = playback.ended && !source.remote;
    if (source.failed || source.stopped || endedHere) {
        state.status = Status::Stopped;
    } else {
        state.status = playback.paused ? Status::Paused : Status::Playing;
    }
    state.title = source.title;
    if (playback.duration && *playback.duration > 0) {
        state.lengthMicroseconds = microseconds(*playback.duration);
    }
    state.volume = std::clamp(playback.volume / 100.0, 0.0, 1.0);
    // Play after a failure tries again; at the end, it starts over.
    state.canPlay = true;
    state.canPause = !source.failed;
    state.canSeek = !source.failed && state.lengthMicroseconds.has_value();
    return state;
}

QString NowPlayingState::statusName() const
{
    switch (status) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap NowPlayingState::metadata() const
{
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kTrackId)))},
        {QStringLiteral("xesam:title"), title},
    };
    if (lengthMicroseconds) {
        metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong(*lengthMicroseconds)));
    }
    return metadata;
}

std::int64_t NowPlayingState::microseconds(double seconds)
{
    return std::llround(std::max(0.0, seconds) * 1e6);
}

}  // namespace desktop
