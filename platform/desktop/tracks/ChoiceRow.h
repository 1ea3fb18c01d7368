#pragma once

#include <QString>

namespace desktop {

// One row of a choice menu (audio and subtitles, or speed): a heading, or
// something to pick. Plain value.
struct ChoiceRow {
    enum class Action { None, Audio, Subtitle, Speed };
    QString text;
    // What assistive tools say for it: the text with its section, so that
    // English audio and English subtitles are told apart without the heading.
    QString spokenText;
    // What picking it does: the track's id (0 is subtitles off), or the speed.
    Action action = Action::None;
    int trackId = 0;
    double speed = 1;
    bool checked = false;
    // The first row of a section after another: a rule above it.
    bool startsSection = false;

    bool isHeading() const { return action == Action::None; }
    bool operator==(const ChoiceRow&) const = default;
};

}  // namespace desktop
