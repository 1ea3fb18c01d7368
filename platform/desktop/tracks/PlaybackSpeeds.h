#pragma once

#include "platform/desktop/tracks/ChoiceRow.h"

#include <array>
#include <vector>

namespace desktop {

// The speeds the person may choose, as desktop players offer them; the
// pitch stays as it is at every one (the engine's pitch correction).
class PlaybackSpeeds {
public:
    static constexpr std::array<double, 5> kValues{0.5, 1.0, 1.25, 1.5, 2.0};

    // The speed menu's rows, the one playing now checked: a receiver that
    // plays at none of these (it kept its own) leaves none checked.
    static std::vector<ChoiceRow> rows(double current);
};

}  // namespace desktop
