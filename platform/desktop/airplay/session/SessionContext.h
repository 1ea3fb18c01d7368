#pragma once

// What the parts of one session that play (LegacyPlaybackFlow,
// CurrentPlaybackFlow, RemotePlayback) work with, handed in by the session
// (AirPlaySession), which owns every part and everything named here and
// outlives them: what to play where, the waits, the transport, the state the
// router sees, and the session's own moves. Main thread only.

#include "platform/desktop/airplay/session/SessionEnd.h"
#include "platform/desktop/airplay/session/SessionRequest.h"
#include "platform/desktop/airplay/session/SessionState.h"
#include "platform/desktop/airplay/session/SessionTimings.h"

#include <functional>

namespace desktop::airplay {

class SessionTransport;

struct SessionContext {
    const SessionRequest& request;
    const SessionTimings& timings;
    SessionTransport& transport;
    // The parts write what they learn here, then say so (stateChanged).
    SessionState& state;
    // The receiver is asked to play: the phase is Starting, and from now on
    // stopping tells the receiver.
    std::function<void()> playRequested;
    std::function<void()> stateChanged;
    // Ends the session; once, later calls do nothing.
    std::function<void(SessionEnd)> finish;
};

}  // namespace desktop::airplay
