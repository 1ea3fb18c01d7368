#pragma once

// Our device id as receivers see it: in the form of a MAC address, locally
// administered, random and the same for the whole process. SETUP names it;
// the URL-video requests carry it as iOS does. Made on first use; any
// thread.

#include <QByteArray>
#include <QString>

namespace desktop::airplay {

// "02:1A:2B:3C:4D:5E"
QString senderDeviceId();

// "X-Apple-Device-ID: 0x021a2b3c4d5e"
QByteArray senderDeviceIdHeader();

}  // namespace desktop::airplay
