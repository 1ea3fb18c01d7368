#pragma once

// Playing on a legacy receiver, as it always took it: POST /play with the
// address and the start (in seconds, and as a fraction of the duration when
// it is known) on plain HTTP, or on the connection legacy PIN pairing
// verified; then /rate?value=0 when the person had paused. Stopping is POST
// /stop. The session's id on these requests is a fresh UUID in upper case.
//
// Main thread only; asynchronous. Owned by the session, which outlives it
// (see PlaybackFlow, SessionContext).

#include "platform/desktop/airplay/session/PlaybackFlow.h"
#include "platform/desktop/airplay/session/SessionContext.h"

namespace desktop::airplay {

class RemotePlayback;

class LegacyPlaybackFlow final : public PlaybackFlow {
    Q_OBJECT

public:
    LegacyPlaybackFlow(SessionContext context, RemotePlayback& playback, QObject* parent = nullptr);

    void start() override;
    void stop() override;
    void close() override {}

private:
    SessionContext context_;
    RemotePlayback& playback_;
};

}  // namespace desktop::airplay
