#pragma once

#include "platform/desktop/airplay/session/SessionEnd.h"

namespace desktop {

// Why an attempt to play on a receiver came to nothing, as a value the route
// picker shows and the strings room puts in words (see UserMessages).
struct RouteProblem {
    enum class Kind {
        None,
        // The receiver's kind is not one the helper can reach.
        CannotBeUsedFromHere,
        LeftTheNetwork,
        // The person cancelled the PIN or password dialog.
        CancelledBeforePlaying,
        // The session ended, for `end`.
        SessionEnded,
    };
    Kind kind = Kind::None;
    airplay::SessionEnd end;
};

}  // namespace desktop
