#pragma once

#include <QString>

namespace desktop {

// One audio or subtitle track of the media, as the engine lists it: a file's
// own track, or an HLS or DASH rendition. Plain value.
struct MediaTrack {
    enum class Kind { Audio, Subtitle };
    Kind kind = Kind::Audio;
    // The engine's id for the track, unique within its kind; never 0.
    int id = 0;
    // As the media names it: ISO 639 ("fra", "fre", "fr") or BCP 47 ("fr-CA"); may be empty.
    QString language;
    QString title;
    bool isDefault = false;
    // Meant to show whatever the person chose (signs, a foreign line).
    bool forced = false;
    bool selected = false;

    bool operator==(const MediaTrack&) const = default;
};

}  // namespace desktop
