#pragma once

// Why an attempt to play on a receiver ended, as SessionEnd carries it.
// Plain value.

namespace desktop::airplay {

enum class SessionEndReason {
    Stopped,           // the caller stopped it (stop())
    Cancelled,         // the person declined to give a PIN or password (cancel())
    EndedOnReceiver,   // the receiver stopped playing (end of the media, its own remote)
    CannotPlayVideo,   // the receiver takes no video by address
    PairingDisabled,   // acl=1: it takes no new pairings
    PinNotAccepted,    // a PIN was refused and the receiver would not show another
    PasswordRequired,  // asks for a password in a way this player cannot answer
    BackOff,           // too many attempts: wait `backOffSeconds`
    MaxPeers,          // holds as many pairings as it can
    MaxTries,          // refuses further pairing attempts
    Busy,              // another pairing is in progress
    Unavailable,       // not pairable now
    BadSignature,      // could not prove it is the receiver it claims to be
    NotUnderstood,     // an answer (pairing or other) that makes no sense to us
    SessionDropped,    // closed the session (connection or event connection)
    NoAnswer,          // did not answer within the answer deadline (5 s by default)
    Unreachable,       // could not be connected to
    Refused,           // answered with status `status`
    MediaFailed,       // reported an error about the media (`status` = its code)
    NeverStarted,      // accepted the address but never began to play it
    Internal,          // our own side failed (cryptography, a socket we could not open)
};

}  // namespace desktop::airplay
