/*
 * Builds the speed menu: a heading row, then one row for each speed in kValues, carrying its value
 * and a spoken text made with the heading, checked when within 0.01 of the current speed.
 */
#include "platform/desktop/tracks/PlaybackSpeeds.h"

#include "platform/desktop/strings/UserMessages.h"

#include <cmath>

namespace desktop {

std::vector<ChoiceRow> PlaybackSpeeds::rows(double current)
{
    std::vector<ChoiceRow> rows;
    ChoiceRow heading;
    heading.text = speedHeading();
    rows.push_back(heading);
    for (double value : kValues) {
        // Receivers report rates as floats of their own.
        rows.push_back({speedLabel(value), choiceInSection(heading.text, speedLabel(value)), ChoiceRow::Action::Speed, 0,
                        value, std::abs(value - current) < 0.01});
    }
    return rows;
}

}  // namespace desktop
