#pragma once

// The body of the RTSP SETUP that opens a session on a current receiver,
// and what its answer names. Plain values; no I/O.

#include <QByteArray>
#include <QString>

#include <optional>

namespace desktop::airplay {

struct SessionSetup {
    QString deviceId;        // ours, in the form of a MAC address
    QString sessionUuid;     // upper case
    quint16 timingPort = 0;  // our NTP-style responder
    QString name;
    QString model;
    QString osName;
    QString osVersion;
    QString sourceVersion;
};

// A binary property list: the fields above, with "timingProtocol": "NTP".
QByteArray encodeSessionSetup(const SessionSetup& setup);

// The event port in SETUP's answer; 0 when it names none, nothing when the
// body is no property list with a dictionary or the port is out of range.
std::optional<quint16> parseSessionSetupAnswer(const QByteArray& body);

}  // namespace desktop::airplay
