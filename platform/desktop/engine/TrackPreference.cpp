/*
 * Keeps the languages and the chosen track ids behind one mutex, and works out from them which
 * audio and subtitle track to use for a given list.
 */
#include "platform/desktop/engine/TrackPreference.h"

#include "platform/desktop/tracks/TrackChoices.h"

#include <algorithm>

namespace desktop {

void TrackPreference::setLanguages(PreferredLanguages languages)
{
    const std::lock_guard lock(mutex_);
    languages_ = std::move(languages);
}

PreferredLanguages TrackPreference::languages() const
{
    const std::lock_guard lock(mutex_);
    return languages_;
}

void TrackPreference::choose(MediaTrack::Kind kind, int id)
{
    const std::lock_guard lock(mutex_);
    (kind == MediaTrack::Kind::Audio ? audio_ : subtitle_) = std::max(id, 0);
}

TrackPreference::Choice TrackPreference::pick(const std::vector<MediaTrack>& tracks) const
{
    const std::lock_guard lock(mutex_);
    const TrackChoices choices(tracks, languages_);
    // An unset choice is never listed, and 0 is listed without a search, as no track has to match
    // it.
    const auto listed = [&](MediaTrack::Kind kind, std::optional<int> id) {
        return id && (*id == 0 || std::any_of(tracks.begin(), tracks.end(), [&](const MediaTrack& track) {
                          return track.kind == kind && track.id == *id;
                      }));
    };
    // 0 differs by kind: for audio it falls back to the default, for subtitles it stands and keeps
    // them off. A chosen subtitle 3 that these tracks lack gives the default again.
    return {listed(MediaTrack::Kind::Audio, audio_) && *audio_ > 0 ? *audio_ : choices.defaultAudio(),
            listed(MediaTrack::Kind::Subtitle, subtitle_) ? *subtitle_ : choices.defaultSubtitle()};
}

}  // namespace desktop
