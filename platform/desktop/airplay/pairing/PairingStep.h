#pragma once

// What a pairing exchange gives back after each answer from the receiver:
// the next request to send, or how it failed. The "done" outcome is each
// exchange's own (keys, credentials). Plain values.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <cstdint>
#include <optional>
#include <string>


namespace desktop::airplay {

// One POST to the receiver. The caller adds the transport's headers: for
// HomeKit pairing "Content-Type: application/octet-stream" and
// "X-Apple-HKP: 3" (PIN pairing and verify) or "4" (transient); for legacy
// pairing the content type named here.
struct PairingRequest {
    std::string path;
    std::string contentType;
    Bytes body;
};

enum class PairingError {
    Malformed,       // an answer we cannot read, or out of order
    Authentication,  // wrong PIN, or the receiver could not prove it knows it
    BackOff,         // too many attempts: wait `backOffSeconds` before the next
    MaxPeers,        // the receiver holds as many pairings as it can
    MaxTries,        // the receiver refuses further attempts
    Unavailable,     // the receiver is not pairable now
    Busy,            // another pairing is in progress
    BadSignature,    // the receiver's signature (or identity) does not check out
    Unknown,         // an error code we do not know
    Internal,        // our own cryptography failed (out of memory, say)
};

struct PairingFailure {
    PairingError error = PairingError::Unknown;
    std::uint64_t backOffSeconds = 0;

    bool operator==(const PairingFailure&) const = default;
};

// The failure a receiver's kTLVType_Error (with its BackOff item) stands for;
// nothing when the answer carries no error.
std::optional<PairingFailure> pairingFailureFrom(const Tlv8& answer);

// The failure an HTTP status other than 200 stands for during pairing:
// 470 (authentication required) and 401/403 as Authentication, 503 as Busy,
// anything else Unavailable. For transient pair-setup, a 470 to M1 means the
// receiver wants PIN pairing instead.
PairingFailure pairingFailureFromStatus(int status);

}  // namespace desktop::airplay
