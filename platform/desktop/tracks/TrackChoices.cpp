/*
 * Turns a list of tracks and the person's languages into menu rows, and into the ids to play when
 * nothing was chosen. The answers are worked out afresh from the two stored values at each call.
 * The default subtitle builds on the default audio, since what is heard decides what needs
 * reading. Id 0, which no track has, stands for "none" or "off" throughout.
 */
#include "platform/desktop/tracks/TrackChoices.h"

#include "platform/desktop/strings/UserMessages.h"

#include <algorithm>
#include <map>

namespace desktop {

TrackChoices::TrackChoices(std::vector<MediaTrack> tracks, PreferredLanguages languages)
    : tracks_(std::move(tracks)), languages_(std::move(languages))
{
}

int TrackChoices::count(MediaTrack::Kind kind) const
{
    return static_cast<int>(
        std::count_if(tracks_.begin(), tracks_.end(), [kind](const MediaTrack& track) { return track.kind == kind; }));
}

const MediaTrack* TrackChoices::find(MediaTrack::Kind kind, int id) const
{
    const auto found = std::find_if(tracks_.begin(), tracks_.end(),
                                    [&](const MediaTrack& track) { return track.kind == kind && track.id == id; });
    // Points into tracks_, so it holds only while this object lives and its tracks stay as they
    // are.
    return found == tracks_.end() ? nullptr : &*found;
}

bool TrackChoices::offersChoice() const
{
    // A lone audio track leaves nothing to choose, while a lone subtitle can still be turned off.
    return count(MediaTrack::Kind::Audio) > 1 || count(MediaTrack::Kind::Subtitle) > 0;
}

QString TrackChoices::label(const MediaTrack& track, int ordinal)
{
    const QLocale::Language language = PreferredLanguages::languageOf(track.language);
    return trackLabel(language == QLocale::AnyLanguage ? QString() : QLocale::languageToString(language),
                      track.title.trimmed(), ordinal, track.forced);
}

std::vector<ChoiceRow> TrackChoices::rows() const
{
    std::vector<ChoiceRow> rows;
    const auto section = [&rows](MediaTrack::Kind kind, ChoiceRow::Action action, const std::vector<MediaTrack>& tracks) {
        ChoiceRow heading;
        heading.text = kind == MediaTrack::Kind::Audio ? audioHeading() : subtitlesHeading();
        heading.startsSection = !rows.empty();
        rows.push_back(heading);
        // Index of the section's first row after its heading: the "Off" row for subtitles, the
        // first track for audio. The heading is therefore at first - 1.
        const std::size_t first = rows.size();
        bool anySelected = false;
        if (kind == MediaTrack::Kind::Subtitle) {
            rows.push_back({subtitlesOffLabel(), {}, action, 0});
        }
        int ordinal = 0;
        for (const MediaTrack& track : tracks) {
            if (track.kind != kind) {
                continue;
            }
            rows.push_back({label(track, ++ordinal), {}, action, track.id, 1, track.selected});
            anySelected = anySelected || track.selected;
        }
        // Two tracks of one name are told apart by their place.
        std::map<QString, int> seen;
        // Names are counted in a pass of their own, because the first of two equal names can only
        // be numbered once the second is known.
        for (std::size_t index = first; index < rows.size(); ++index) {
            ++seen[rows[index].text];
        }
        int place = 0;
        for (std::size_t index = first; index < rows.size(); ++index) {
            // "Off" has id 0 and takes no place, so tracks count from 1: "English", "French",
            // "English" have the first and last numbered 1 and 3, and "French" stays as it is.
            if (rows[index].trackId != 0) {
                ++place;
            }
            if (seen[rows[index].text] > 1) {
                rows[index].text = numberedTrackLabel(rows[index].text, place);
            }
        }
        if (kind == MediaTrack::Kind::Subtitle) {
            rows[first].checked = !anySelected;
        }
        // Runs after the numbering, so that the spoken text carries the number too.
        for (std::size_t index = first; index < rows.size(); ++index) {
            rows[index].spokenText = choiceInSection(rows[first - 1].text, rows[index].text);
        }
    };
    if (count(MediaTrack::Kind::Audio) > 1) {
        section(MediaTrack::Kind::Audio, ChoiceRow::Action::Audio, tracks_);
    }
    if (count(MediaTrack::Kind::Subtitle) > 0) {
        section(MediaTrack::Kind::Subtitle, ChoiceRow::Action::Subtitle, tracks_);
    }
    return rows;
}

int TrackChoices::defaultAudio() const
{
    const MediaTrack* best = nullptr;
    // Ranked by language, then the media's own default, then its order.
    const auto key = [this](const MediaTrack& track) {
        const int rank = languages_.rank(track.language);
        // Pairs compare rank first: with French then English preferred, a French track not flagged
        // default (0, 1) beats an English default (1, 0). An unranked language gets 1 << 20
        // instead of -1, which would otherwise sort ahead of the best.
        return std::pair{rank < 0 ? 1 << 20 : rank, track.isDefault ? 0 : 1};
    };
    for (const MediaTrack& track : tracks_) {
        // The strict comparison keeps the earlier track when keys are equal.
        if (track.kind == MediaTrack::Kind::Audio && (best == nullptr || key(track) < key(*best))) {
            best = &track;
        }
    }
    return best != nullptr ? best->id : 0;
}

int TrackChoices::defaultSubtitle() const
{
    // Judged by the default audio, not by the track now selected. Without audio tracks the id is
    // 0, find gives null, and no language counts as heard.
    const MediaTrack* audio = find(MediaTrack::Kind::Audio, defaultAudio());
    const QLocale::Language heard =
        audio != nullptr ? PreferredLanguages::languageOf(audio->language) : QLocale::AnyLanguage;
    // Forced subtitles in the language heard, or in none named, are part of
    // the audio: they stay.
    for (const MediaTrack& track : tracks_) {
        if (track.kind == MediaTrack::Kind::Subtitle && track.forced) {
            const QLocale::Language language = PreferredLanguages::languageOf(track.language);
            if (language == QLocale::AnyLanguage || language == heard) {
                return track.id;
            }
        }
    }
    // The audio in a language the person ranks lower (or not at all): the
    // full subtitles in the best language they rank higher.
    const int heardRank = audio != nullptr ? languages_.rank(audio->language) : -1;
    const MediaTrack* best = nullptr;
    // The rank a subtitle must beat. Audio at rank 0 leaves nothing to beat it, so no subtitle is
    // picked here; audio at rank 1 lets only rank 0 through; unranked audio lets any ranked
    // language through.
    int bestRank = heardRank < 0 ? 1 << 20 : heardRank;
    for (const MediaTrack& track : tracks_) {
        // A forced track may hold only signs or a few lines, so it cannot stand in for full
        // subtitles.
        if (track.kind != MediaTrack::Kind::Subtitle || track.forced) {
            continue;
        }
        const int rank = languages_.rank(track.language);
        if (rank >= 0 && rank < bestRank) {
            best = &track;
            // Lowering the bar each time leaves the best language, and the first track among those
            // sharing it.
            bestRank = rank;
        }
    }
    if (best != nullptr) {
        return best->id;
    }
    // Subtitles the media flags as default, naming no language: nothing says
    // the person does not need them, so the media's choice stands.
    for (const MediaTrack& track : tracks_) {
        // Reached even when the audio is in the person's best language. A forced track naming no
        // language has already been returned by the first loop.
        if (track.kind == MediaTrack::Kind::Subtitle && track.isDefault &&
            PreferredLanguages::languageOf(track.language) == QLocale::AnyLanguage) {
            return track.id;
        }
    }
    return 0;
}

int TrackChoices::selected(MediaTrack::Kind kind) const
{
    for (const MediaTrack& track : tracks_) {
        if (track.kind == kind && track.selected) {
            return track.id;
        }
    }
    return 0;
}

}  // namespace desktop
