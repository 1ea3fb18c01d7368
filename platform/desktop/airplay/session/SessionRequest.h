#pragma once

// What to play where: one address, from one position, on one receiver as it
// was announced. What a router hands a session factory. Plain value.

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace desktop::airplay {

struct SessionRequest {
    QString receiverName;  // the DNS-SD instance name people see
    QString address;       // numeric IPv4 or IPv6
    quint16 port = 0;
    std::map<std::string, std::string> txt;  // the receiver's TXT record, as announced

    QString mediaAddress;  // http(s), handed to the receiver as it is
    double startSeconds = 0;
    std::optional<double> knownDuration;  // for the legacy fraction, when known
    bool startPaused = false;
};

}  // namespace desktop::airplay
