#pragma once

// Why an attempt to play on a receiver ended, typed, with the few numbers a
// person needs (a status, a waiting time); what a failure on the way stands
// for. Plain value; the strings room says it in words (sessionEndSentence).

#include "platform/desktop/airplay/session/SessionEndReason.h"

#include <cstdint>

namespace desktop::airplay {

struct PairingFailure;
struct ReceiverAnswer;

struct SessionEnd {
    SessionEndReason reason = SessionEndReason::Stopped;
    int status = 0;                    // Refused: the HTTP/RTSP status; MediaFailed: the receiver's code
    std::uint64_t backOffSeconds = 0;  // BackOff

    bool operator==(const SessionEnd&) const = default;
};

// The end an answer that is no success stands for: a transport failure, a
// 401 that was not answered (PasswordRequired), or Refused with its status.
SessionEnd sessionEndFrom(const ReceiverAnswer& answer);
// The end a pairing failure stands for (a wrong PIN is PinNotAccepted).
SessionEnd sessionEndFrom(const PairingFailure& failure);

}  // namespace desktop::airplay
