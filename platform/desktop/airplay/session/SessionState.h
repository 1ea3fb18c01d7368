#pragma once

// What a session shows the router: its phase, and the media on the receiver
// as last known. Plain value.

#include "platform/desktop/airplay/session/SessionPhase.h"

#include <optional>

namespace desktop::airplay {

struct SessionState {
    SessionPhase phase = SessionPhase::Connecting;
    double position = 0;  // seconds, as the receiver last reported (or the start, or a seek on its way)
    std::optional<double> duration;
    bool paused = false;  // rate 0 on the receiver
    // The rate it plays at when not paused: as asked, then as read back.
    double rate = 1;
};

}  // namespace desktop::airplay
