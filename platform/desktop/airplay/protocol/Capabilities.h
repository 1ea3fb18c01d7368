#pragma once

// What a receiver announces about itself, as the route picker needs it: the
// way in it asks for and its device id. Plain value; no I/O.

#include "platform/desktop/airplay/pairing/ReceiverAccess.h"

#include <QString>

#include <map>
#include <string>

namespace desktop::airplay {

struct Capabilities {
    // From every announced bit that matters (ReceiverAccess); a receiver
    // that plays no video by address is NoUrlPlayback.
    PairingMethod pairing = PairingMethod::NoUrlPlayback;
    QString deviceId;  // `deviceid` as announced; empty when there is none
};

// From the TXT record as announced.
Capabilities parseCapabilities(const std::map<std::string, std::string>& txt);

}  // namespace desktop::airplay
