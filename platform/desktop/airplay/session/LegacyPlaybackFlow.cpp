/*
 * Starts playback with one POST /play and hands over to RemotePlayback once the receiver accepts
 * it. For a paused start, a rate request goes between the two, so polling begins only after it is
 * answered. A refused /play ends the session, while a refused pause does not.
 */
#include "platform/desktop/airplay/session/LegacyPlaybackFlow.h"

#include "platform/desktop/airplay/channel/ReceiverAnswer.h"
#include "platform/desktop/airplay/protocol/ControlTargets.h"
#include "platform/desktop/airplay/protocol/PlayRequest.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"
#include "platform/desktop/airplay/session/RemotePlayback.h"
#include "platform/desktop/airplay/session/SessionTransport.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace desktop::airplay {

LegacyPlaybackFlow::LegacyPlaybackFlow(SessionContext context, RemotePlayback& playback, QObject* parent)
    : PlaybackFlow(parent), context_(std::move(context)), playback_(playback)
{
}

void LegacyPlaybackFlow::start()
{
    SessionTransport& transport = context_.transport;
    const SessionRequest& request = context_.request;
    transport.startUrlSession(QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper(), false);
    // Comes before the send, so a stop that arrives while /play is unanswered already tells the
    // receiver.
    context_.playRequested();
    const double start = std::max(0.0, request.startSeconds);
    // A start of 30 in a duration of 120 gives 0.25, and 150 gives 1.0 though the seconds stay
    // 150. An unknown or zero duration gives 0.0 and avoids the division.
    const double fraction =
        request.knownDuration && *request.knownDuration > 0 ? std::min(1.0, start / *request.knownDuration) : 0.0;
    ReceiverRequest play = transport.httpRequest("POST", "/play");
    play.headers.append(QByteArray("Content-Type: ") + binaryPropertyListType);
    play.body = encodePlayRequest(request.mediaAddress, fraction, start, QString::fromLatin1(transport.sessionId()));
    transport.send(std::move(play), [this](const ReceiverAnswer& answer) {
        SessionTransport& transport = context_.transport;
        if (transport.endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            context_.finish(sessionEndFrom(answer));
            return;
        }
        if (!context_.request.startPaused) {
            playback_.start();
            return;
        }
        transport.send(transport.httpRequest("POST", rateTarget(0)), [this](const ReceiverAnswer& rate) {
            if (context_.transport.endedBy(rate)) {
                return;
            }
            // If the receiver refused the pause, the state shows it playing, and following the
            // media starts either way.
            context_.state.paused = rate.succeeded();
            playback_.start();
        });
    });
}

void LegacyPlaybackFlow::stop()
{
    SessionTransport& transport = context_.transport;
    // The answer is ignored, so a refusal also ends the session as Stopped.
    transport.send(
        transport.httpRequest("POST", "/stop"),
        [this](const ReceiverAnswer&) { context_.finish({SessionEndReason::Stopped}); },
        context_.timings.stopDeadline);
}

}  // namespace desktop::airplay
