#pragma once

// How a session gets its receiver to play the address, and to stop it, once
// the way in is done: LegacyPlaybackFlow (plain HTTP, or legacy PIN pairing's
// verified connection) or CurrentPlaybackFlow (the encrypted connection of a
// current receiver). Once the receiver has taken the address and its start,
// the flow hands over to RemotePlayback, which follows the media.
//
// Main thread only; asynchronous. Owned by the session, which outlives it
// (see SessionContext); destroying a flow drops what it has on its way.

#include <QObject>

namespace desktop::airplay {

class PlaybackFlow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PlaybackFlow() override = default;

    // Asks the receiver to play; every failure on the way ends the session.
    virtual void start() = 0;
    // Tells the receiver to stop, each request within the stop deadline, and
    // ends the session (Stopped) after the last, whatever it answered. Only
    // once start() has asked the receiver to play.
    virtual void stop() = 0;
    // The session ended: nothing more is sent or kept (timers, connections,
    // secrets).
    virtual void close() = 0;
};

}  // namespace desktop::airplay
