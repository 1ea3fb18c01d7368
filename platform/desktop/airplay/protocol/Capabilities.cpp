/*
 * Reduces a TXT record to two values: ReceiverAccess decides the pairing method from the whole
 * record, and txtValue supplies the device id.
 */
#include "platform/desktop/airplay/protocol/Capabilities.h"

#include "platform/desktop/airplay/protocol/TxtValue.h"

namespace desktop::airplay {

Capabilities parseCapabilities(const std::map<std::string, std::string>& txt)
{
    Capabilities capabilities;
    capabilities.pairing = ReceiverAccess::fromTxt(txt).method();
    capabilities.deviceId = txtValue(txt, "deviceid");
    return capabilities;
}

}  // namespace desktop::airplay
