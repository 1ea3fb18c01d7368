#include "platform/desktop/airplay/session/RemotePlayback.h"

#include "platform/desktop/airplay/channel/ReceiverAnswer.h"
#include "platform/desktop/airplay/protocol/ControlTargets.h"
#include "platform/desktop/airplay/protocol/PlaybackInfo.h"
#include "platform/desktop/airplay/session/SessionTransport.h"

#include <algorithm>
#include <utility>

namespace desktop::airplay {

RemotePlayback::RemotePlayback(SessionContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)), wantsPaused_(context_.request.startPaused)
{
    pollTimer_.setInterval(context_.timings.pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &RemotePlayback::poll);
    startDeadline_.setSingleShot(true);
    startDeadline_.setInterval(context_.timings.startDeadline);
    connect(&startDeadline_, &QTimer::timeout, this, [this] { context_.finish({SessionEndReason::NeverStarted}); });
}

void RemotePlayback::start()
{
    if (stopped_) {
        return;
    }
    startDeadline_.start();
    pollTimer_.start();
    poll();
}

void RemotePlayback::stop()
{
    stopped_ = true;
    pollTimer_.stop();
    startDeadline_.stop();
}

void RemotePlayback::poll()
{
    if (pollInFlight_ || stopped_) {
        return;
    }
    pollInFlight_ = true;
    const int asked = controlsSent_;
    SessionTransport& transport = context_.transport;
    transport.send(transport.httpRequest("GET", "/playback-info"), [this, asked](const ReceiverAnswer& answer) {
        pollInFlight_ = false;
        if (context_.transport.endedBy(answer) || stopped_) {
            return;
        }
        takePlaybackInfo(answer, asked == controlsSent_);
        if (!stopped_ && readBackWanted_) {
            readBackWanted_ = false;
            poll();
        }
    });
}

void RemotePlayback::takePlaybackInfo(const ReceiverAnswer& answer, bool current)
{
    SessionState& state = context_.state;
    if (!answer.succeeded()) {
        if (++refusedPolls_ >= context_.timings.refusedPolls) {
            context_.finish(sessionEndFrom(answer));
        }
        return;
    }
    refusedPolls_ = 0;
    const std::optional<PlaybackInfo> info =
        parsePlaybackInfo(answer.response.body, answer.response.header("content-type"));
    if (info && info->errorCode) {
        context_.finish({SessionEndReason::MediaFailed, static_cast<int>(*info->errorCode)});
        return;
    }
    if (!info || !info->duration) {
        // Loading, or no longer playing anything.
        if (state.phase == SessionPhase::Playing && ++pollsWithoutMedia_ >= context_.timings.pollsAfterMedia) {
            context_.finish({SessionEndReason::EndedOnReceiver});
        }
        return;
    }
    pollsWithoutMedia_ = 0;
    startDeadline_.stop();
    state.duration = info->duration;
    // An answer asked for before the latest control describes the receiver
    // before it: the control's own read-back says what it did.
    if (current) {
        // Only the read-back that follows the scrub may pause again.
        const bool afterScrubWhilePaused = pauseAgainAfterScrub_ && wantsPaused_;
        pauseAgainAfterScrub_ = false;
        if (info->position) {
            state.position = *info->position;
        }
        if (info->rate) {
            const bool receiverPlays = *info->rate != 0;
            if (receiverPlays && afterScrubWhilePaused) {
                // Some receivers start playing on every scrub. The person
                // paused: pause it again, once, and read back what it does.
                pause();
            } else {
                state.paused = !receiverPlays;
            }
            if (receiverPlays) {
                state.rate = *info->rate;
            }
        }
    }
    if (state.phase == SessionPhase::Starting) {
        state.phase = SessionPhase::Playing;
    }
    context_.stateChanged();
}

void RemotePlayback::readBack()
{
    if (pollInFlight_) {
        readBackWanted_ = true;
        return;
    }
    poll();
}

void RemotePlayback::control(SessionControl which, ReceiverRequest request, const std::function<void()>& asked,
                             std::function<void()> accepted)
{
    if (stopped_ || context_.state.phase != SessionPhase::Playing) {
        return;
    }
    ++controlsSent_;
    // Shown as asked until the receiver says otherwise, so that the window
    // does not jump back while the request is on its way. (No signal from
    // inside the call: the caller shows what it asked for itself.)
    asked();
    context_.transport.send(std::move(request), [this, which, accepted = std::move(accepted)](const ReceiverAnswer& answer) {
        if (context_.transport.endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            emit controlFailed(which, sessionEndFrom(answer));
        } else if (accepted) {
            accepted();
        }
        // Accepted or not, what the receiver does now is what is shown.
        readBack();
    });
}

void RemotePlayback::pause()
{
    control(SessionControl::Pause, context_.transport.httpRequest("POST", rateTarget(0)), [this] {
        wantsPaused_ = true;
        context_.state.paused = true;
    });
}

void RemotePlayback::resume()
{
    control(SessionControl::Resume, context_.transport.httpRequest("POST", rateTarget(rate_)), [this] {
        wantsPaused_ = false;
        pauseAgainAfterScrub_ = false;
        context_.state.paused = false;
        context_.state.rate = rate_;
    });
}

void RemotePlayback::setRate(double rate)
{
    if (rate <= 0) {
        return;
    }
    rate_ = rate;
    if (wantsPaused_) {
        return;  // the next resume asks for it
    }
    control(SessionControl::Rate, context_.transport.httpRequest("POST", rateTarget(rate)),
            [this, rate] { context_.state.rate = rate; });
}

void RemotePlayback::seekTo(double seconds)
{
    const double position = std::max(0.0, seconds);
    control(
        SessionControl::Seek, context_.transport.httpRequest("POST", scrubTarget(position)),
        [this, position] { context_.state.position = position; }, [this] { pauseAgainAfterScrub_ = wantsPaused_; });
}

}  // namespace desktop::airplay
