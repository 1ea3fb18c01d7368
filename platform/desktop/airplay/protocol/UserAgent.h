#pragma once

// How we name ourselves to receivers, as the User-Agent header of each
// request. Pairing (either way) and everything on the encrypted connection
// of a current receiver go as the AirPlay sender current receivers are made
// for; the URL-video requests elsewhere (legacy receivers, and GET /info
// while the way in is not known yet) as the media-control client that legacy
// receivers were made for. Plain values.

#include <QByteArray>

namespace desktop::airplay {

inline const QByteArray currentUserAgentHeader = QByteArrayLiteral("User-Agent: AirPlay/550.10");
inline const QByteArray legacyUserAgentHeader = QByteArrayLiteral("User-Agent: MediaControl/1.0");

}  // namespace desktop::airplay
