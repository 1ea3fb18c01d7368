#pragma once

#include "platform/desktop/tracks/ChoiceRow.h"
#include "platform/desktop/tracks/MediaTrack.h"
#include "platform/desktop/tracks/PreferredLanguages.h"

#include <vector>

namespace desktop {

// The media's audio and subtitle tracks as the person chooses among them:
// whether there is a choice at all, the menu's rows, and what plays when the
// person has chosen nothing. Plain value.
//
// The default follows the person's languages: audio in the best of them
// (the media's own default, then its first track, when none is), and
// subtitles off unless they are forced in the language heard (the media
// asks for them whatever is chosen), or the audio is in a language the
// person ranks below a subtitle's, or the media flags them as default
// without naming their language (nothing to judge them by).
class TrackChoices {
public:
    TrackChoices() = default;
    TrackChoices(std::vector<MediaTrack> tracks, PreferredLanguages languages);

    const std::vector<MediaTrack>& tracks() const { return tracks_; }
    // More than one audio track, or any subtitles.
    bool offersChoice() const;
    // Audio (when there is more than one), then subtitles with "Off" first.
    std::vector<ChoiceRow> rows() const;

    // The track that plays unless the person chose another; 0 for none.
    int defaultAudio() const;
    // The subtitles shown unless the person chose others; 0 for off.
    int defaultSubtitle() const;
    // The selected track of a kind; 0 for none.
    int selected(MediaTrack::Kind kind) const;

    // A track's name in the menu: its language and title, "Track 2" when it
    // has neither; `ordinal` counts from 1 among its kind.
    static QString label(const MediaTrack& track, int ordinal);

private:
    int count(MediaTrack::Kind kind) const;
    const MediaTrack* find(MediaTrack::Kind kind, int id) const;

    std::vector<MediaTrack> tracks_;
    PreferredLanguages languages_;
};

}  // namespace desktop
