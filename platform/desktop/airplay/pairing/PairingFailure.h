#pragma once

// How a pairing exchange failed: the error, and for BackOff how long the
// receiver asks us to wait; and the failures a receiver's answers stand for.
// Plain values.

#include "platform/desktop/airplay/pairing/PairingError.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <cstdint>
#include <optional>

namespace desktop::airplay {

struct PairingFailure {
    PairingError error = PairingError::Unknown;
    std::uint64_t backOffSeconds = 0;

    bool operator==(const PairingFailure&) const = default;
};

// The failure a receiver's kTLVType_Error (with its BackOff item) stands for;
// nothing when the answer carries no error.
std::optional<PairingFailure> pairingFailureFrom(const Tlv8& answer);

// The failure an HTTP status other than 2xx stands for during pairing:
// 470 (authentication required) and 401/403 as Authentication, 503 as Busy,
// anything else Unavailable. For transient pair-setup, a 470 to M1 means the
// receiver wants PIN pairing instead.
PairingFailure pairingFailureFromStatus(int status);

}  // namespace desktop::airplay
