#pragma once

#include "platform/desktop/routing/RouteProblem.h"

#include <QString>

namespace desktop {

// What became of a routing request, for the person.
struct RouteOutcome {
    enum class Kind {
        PlayingOnReceiver,
        PlayingHere,
        // Could not play on the receiver (for `problem`), playing here again.
        CouldNotPlay,
        // The receiver would not do what was asked (pause, seek...), for
        // `problem.end`; it plays on.
        ControlRefused,
    };
    Kind kind = Kind::PlayingHere;
    QString receiverName;
    RouteProblem problem;
};

}  // namespace desktop
