#pragma once

// A receiver on the network as the browser found it (AirPlayBrowser) and the
// route picker lists it. Plain value.

#include "platform/desktop/airplay/protocol/Capabilities.h"

#include <QString>

#include <map>
#include <string>

namespace desktop::airplay {

// A display on the network that takes video by URL.
struct AirPlayReceiver {
    // The DNS-SD instance name, as announced: unique on the network, and how
    // the receiver is found again. Never shown: it may hold anything.
    QString serviceName;
    // The name people see: the instance name as plain text (see peerText),
    // or "Unnamed display". Two receivers may show the same one.
    QString name;
    // Its model as it announces it ("AppleTV11,1"), as plain text; may be empty.
    QString model;
    QString address;   // numeric, IPv4 or IPv6 (link-local with its interface: "fe80::1%2")
    quint16 port = 0;
    Capabilities capabilities;
    std::map<std::string, std::string> txt;  // as announced, for the session's choice of the way in
};

}  // namespace desktop::airplay
