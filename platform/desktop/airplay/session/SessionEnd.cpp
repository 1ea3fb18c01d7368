/*
 * Reduces what went wrong on the way to a receiver to the one typed end a session reports. One
 * overload reads an answer from the connection, the other a pairing error; both are plain mappings
 * without state, and they fill the numbers in SessionEnd only where the reason has one.
 */
#include "platform/desktop/airplay/session/SessionEnd.h"

#include "platform/desktop/airplay/channel/ReceiverAnswer.h"
#include "platform/desktop/airplay/pairing/PairingFailure.h"

namespace desktop::airplay {

SessionEnd sessionEndFrom(const ReceiverAnswer& answer)
{
    switch (answer.failure) {
    case ReceiverAnswer::Failure::Timeout:
        return {SessionEndReason::NoAnswer};
    case ReceiverAnswer::Failure::Refused:
        return {SessionEndReason::Unreachable};
    case ReceiverAnswer::Failure::Closed:
        return {SessionEndReason::SessionDropped};
    case ReceiverAnswer::Failure::Malformed:
        return {SessionEndReason::NotUnderstood};
    case ReceiverAnswer::Failure::None:
        // An answer did arrive, so its status decides below.
        break;
    }
    if (answer.response.status == 401) {
        return {SessionEndReason::PasswordRequired};
    }
    // Success is not checked for here: an answer with status 200 would come out as Refused with
    // status 200, so callers pass failures only.
    return {SessionEndReason::Refused, answer.response.status};
}

SessionEnd sessionEndFrom(const PairingFailure& failure)
{
    switch (failure.error) {
    case PairingError::BackOff:
        // The 0 fills status, which stands before backOffSeconds in the struct: a wait of 30
        // seconds gives {BackOff, 0, 30}.
        return {SessionEndReason::BackOff, 0, failure.backOffSeconds};
    case PairingError::MaxPeers:
        return {SessionEndReason::MaxPeers};
    case PairingError::MaxTries:
        return {SessionEndReason::MaxTries};
    case PairingError::Unavailable:
        return {SessionEndReason::Unavailable};
    case PairingError::Busy:
        return {SessionEndReason::Busy};
    case PairingError::BadSignature:
        return {SessionEndReason::BadSignature};
    case PairingError::Authentication:
        return {SessionEndReason::PinNotAccepted};
    case PairingError::Internal:
        return {SessionEndReason::Internal};
    case PairingError::Malformed:
    case PairingError::Unknown:
        break;
    }
    return {SessionEndReason::NotUnderstood};
}

}  // namespace desktop::airplay
