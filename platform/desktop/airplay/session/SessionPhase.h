#pragma once

// Where a session is, from the way in to its end, as SessionState carries
// it. Plain value.

namespace desktop::airplay {

enum class SessionPhase {
    Connecting,        // finding the way in, pairing
    WaitingForPerson,  // secretRequested() is pending
    Starting,          // the receiver was asked to play and has not confirmed yet
    Playing,           // the receiver reports the media (playing or paused)
    Stopping,          // stop() is telling the receiver
    Finished,
};

}  // namespace desktop::airplay
