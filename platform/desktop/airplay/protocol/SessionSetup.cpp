/*
 * Encodes the dictionary that describes the sender and its timing port, and reads the event port
 * from the receiver's answer. Both directions go through the PropertyList helpers.
 */
#include "platform/desktop/airplay/protocol/SessionSetup.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

namespace desktop::airplay {

QByteArray encodeSessionSetup(const SessionSetup& setup)
{
    const Plist dictionary = newDictionary();
    setString(dictionary.get(), "deviceID", setup.deviceId.toStdString());
    setString(dictionary.get(), "sessionUUID", setup.sessionUuid.toStdString());
    setString(dictionary.get(), "timingProtocol", "NTP");
    // The port goes in as an unsigned integer node; the members around it are strings.
    plist_dict_set_item(dictionary.get(), "timingPort", plist_new_uint(setup.timingPort));
    setString(dictionary.get(), "name", setup.name.toStdString());
    setString(dictionary.get(), "model", setup.model.toStdString());
    setString(dictionary.get(), "osName", setup.osName.toStdString());
    setString(dictionary.get(), "osVersion", setup.osVersion.toStdString());
    setString(dictionary.get(), "sourceVersion", setup.sourceVersion.toStdString());
    return toQByteArray(toBinary(dictionary.get()));
}

// No value means an unusable answer, while 0 means one that names no event port, so callers must
// tell the two apart.
std::optional<quint16> parseSessionSetupAnswer(const QByteArray& body)
{
    const Plist root = parseDictionary(byteView(body), largestPropertyList);
    if (root == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> port = integerMember(root.get(), "eventPort");
    if (!port) {
        return quint16{0};
    }
    // Checked before narrowing: 65536 cut to 16 bits would become 0 and pass for an answer without
    // a port.
    if (*port < 0 || *port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(*port);
}

}  // namespace desktop::airplay
