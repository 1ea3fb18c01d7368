#pragma once

// Why a pairing exchange failed, as PairingFailure carries it. Plain value.

namespace desktop::airplay {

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

}  // namespace desktop::airplay
