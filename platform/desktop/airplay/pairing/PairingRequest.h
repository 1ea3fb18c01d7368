#pragma once

// One POST to the receiver, as a pairing exchange (HapPairSetup,
// HapPairVerify, LegacyPairSetup, LegacyPairVerify) asks for it after each
// answer; the "done" outcome and the failure are the exchange's own. The
// caller sends it with the content type named here and adds the transport's
// headers: for HomeKit pairing "X-Apple-HKP: 3" (PIN pairing and verify) or
// "4" (transient). Plain value.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <string>

namespace desktop::airplay {

struct PairingRequest {
    std::string path;
    std::string contentType;
    Bytes body;
};

}  // namespace desktop::airplay
