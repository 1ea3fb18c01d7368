#pragma once

// The bodies of POST /play, as binary property lists. Every one carries a
// UUID for the playback: receivers written after iOS's requests refuse a
// /play without one. Plain functions; no I/O.

#include <QByteArray>
#include <QString>

namespace desktop::airplay {

// On the legacy path: the address, the start as a fraction and in seconds,
// and the playback's UUID.
QByteArray encodePlayRequest(const QString& contentLocation, double startFraction, double startSeconds,
                             const QString& uuid);

// On the encrypted connection of a current receiver: the address, the start
// in seconds, the session's UUID, streamType 1, mediaType "file", rate 1 and
// volume 1.
QByteArray encodeUrlPlayRequest(const QString& contentLocation, double startSeconds, const QString& uuid);

}  // namespace desktop::airplay
