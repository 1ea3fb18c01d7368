/*
 * Translates a receiver's refusal, given as an error item or as an HTTP status, into a
 * PairingFailure. Values without a case of their own still become a failure.
 */
#include "platform/desktop/airplay/pairing/PairingFailure.h"

namespace desktop::airplay {

std::optional<PairingFailure> pairingFailureFrom(const Tlv8& answer)
{
    if (answer.find(Tlv8::Error) == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> code = answer.byte(Tlv8::Error);
    // An Error item that cannot be read as one byte counts as 0 and so ends as Unknown, not as "no
    // error".
    switch (code.value_or(0)) {
    case 2:
        return PairingFailure{PairingError::Authentication};
    case 3:
        return PairingFailure{PairingError::BackOff, answer.number(Tlv8::BackOff).value_or(0)};
    case 4:
        return PairingFailure{PairingError::MaxPeers};
    case 5:
        return PairingFailure{PairingError::MaxTries};
    case 6:
        return PairingFailure{PairingError::Unavailable};
    case 7:
        return PairingFailure{PairingError::Busy};
    default:
        return PairingFailure{PairingError::Unknown};
    }
}

PairingFailure pairingFailureFromStatus(int status)
{
    switch (status) {
    case 401:
    case 403:
    case 470:
        return PairingFailure{PairingError::Authentication};
    case 503:
        return PairingFailure{PairingError::Busy};
    // A 200 would land here too, so callers must rule out success first.
    default:
        return PairingFailure{PairingError::Unavailable};
    }
}

}  // namespace desktop::airplay
