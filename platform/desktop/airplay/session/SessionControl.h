#pragma once

// The controls a router sends a playing session, as named when one is
// refused (ReceiverSession::controlFailed). Plain value.

namespace desktop::airplay {

enum class SessionControl { Pause, Resume, Seek, Rate };

}  // namespace desktop::airplay
