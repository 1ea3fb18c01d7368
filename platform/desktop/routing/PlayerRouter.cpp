/*
 * Sends playback commands either to the local engine or to a receiver's session, and reports one
 * state for both. Which one is decided by remote_: empty means local. routeTo() fills it and
 * starts the session; the session's signals then update it, and the first Playing phase unloads
 * the engine. Each way back copies what it needs out of remote_, empties it, disposes of the
 * session and reloads the engine. Handlers and commands check remote_ first, as a late signal or
 * call may find the route gone.
 */
#include "platform/desktop/routing/PlayerRouter.h"

#include "platform/desktop/routing/ReceiverDirectory.h"
#include "platform/desktop/routing/RetiredSessions.h"

#include <algorithm>
#include <utility>

namespace desktop {

PlayerRouter::PlayerRouter(MediaPlayback& playback, ReceiverDirectory& receivers, RetiredSessions& retired,
                           airplay::ReceiverSessionFactory sessions)
    : engine_(playback), receivers_(receivers), retired_(retired), sessions_(std::move(sessions))
{
    connect(&engine_, &MediaPlayback::stateChanged, this, [this] {
        if (!remote_) {
            emit stateChanged();
        }
    });
    // A receiver that vanishes from the directory ends the route at once, without waiting for its
    // session to notice. That session has not finished, hence the false.
    connect(&receivers_, &ReceiverDirectory::receiversChanged, this, [this] {
        if (remote_ && !receivers_.receiver(remote_->receiver.serviceName)) {
            comeBack(RouteProblem{RouteProblem::Kind::LeftTheNetwork, {}}, false);
        }
    });
}

// The session moves to retired_, which must outlive the router, so the stop can still be delivered
// after the router is gone.
PlayerRouter::~PlayerRouter()
{
    if (remote_) {
        retire();
    }
}

RouteProblem PlayerRouter::problem(const QString& serviceName) const
{
    const auto found = problems_.find(serviceName);
    return found == problems_.end() ? RouteProblem{} : found->second;
}

// While routed, the position, duration, pause and speed are the copies in remote_, and ended stays
// false. Volume and mute come from the engine on either route.
PlaybackState PlayerRouter::state() const
{
    PlaybackState state;
    state.volume = engine_.volume();
    state.muted = engine_.isMuted();
    if (remote_) {
        state.position = remote_->position;
        state.duration = remote_->duration;
        state.paused = remote_->paused;
        // Waiting until the receiver first confirms; later buffering there does not set it again.
        state.waiting = !remote_->playing;
        state.speed = remote_->rate;
        return state;
    }
    state.position = engine_.position();
    state.duration = engine_.duration();
    // Until the core runs, what was asked for is what will happen.
    state.paused = engine_.hasStarted() ? engine_.isPaused() : !engine_.wantsToPlay();
    state.waiting = engine_.isWaiting();
    // A failed playback does not count as ended, even when the engine reports both.
    state.ended = engine_.hasEnded() && !engine_.hasFailed();
    state.speed = engine_.speed();
    return state;
}

void PlayerRouter::routeTo(const airplay::AirPlayReceiver& receiver)
{
    // Choosing the receiver already in use changes nothing, so a second click does not restart its
    // session.
    if (!allowsExternalPlayback_ || (remote_ && remote_->receiver.serviceName == receiver.serviceName)) {
        return;
    }
    // Taken before retire() empties remote_: when switching from one receiver to another, the
    // position and pause come from the old one.
    const PlaybackState now = state();
    if (remote_) {
        retire();
    } else {
        // Paused at once, so nothing plays twice; unloaded once the receiver
        // plays. Until then the last frame is there for the view to keep.
        emit aboutToRouteAway();
        engine_.pause();
    }
    // A new attempt clears this receiver's old problem; those of other receivers stay.
    problems_.erase(receiver.serviceName);

    airplay::SessionRequest request;
    request.receiverName = receiver.name;
    request.address = receiver.address;
    request.port = receiver.port;
    request.txt = receiver.txt;
    request.mediaAddress = QString::fromStdString(engine_.address());
    request.startSeconds = now.position;
    request.knownDuration = now.duration;
    request.startPaused = now.paused;
    // An empty factory and one that returns null are treated alike: the receiver cannot be used
    // from here.
    std::unique_ptr<airplay::ReceiverSession> session = sessions_ ? sessions_(request) : nullptr;
    if (!session) {
        const RouteProblem problem{RouteProblem::Kind::CannotBeUsedFromHere, {}};
        problems_[receiver.serviceName] = problem;
        // The engine was paused above, or was already unloaded if another receiver was playing, so
        // it is loaded again rather than just resumed.
        engine_.reload(now.position, !now.paused);
        emit routeChanged();
        emit routeOutcome(RouteOutcome{RouteOutcome::Kind::CouldNotPlay, receiver.name, problem});
        return;
    }
    Remote remote;
    remote.receiver = receiver;
    remote.position = now.position;
    remote.duration = now.duration;
    remote.paused = now.paused;
    remote.session = std::move(session);
    // Moving the unique_ptr leaves the session where it is, so this pointer stays good after
    // remote_ takes ownership.
    airplay::ReceiverSession* raw = remote.session.get();
    remote_ = std::move(remote);
    // Connected, with remote_ already filled, before start() below, so that a signal sent from
    // within start() is neither missed nor ignored.
    connect(raw, &airplay::ReceiverSession::stateChanged, this, &PlayerRouter::sessionStateChanged);
    connect(raw, &airplay::ReceiverSession::finished, this, &PlayerRouter::sessionFinished);
    connect(raw, &airplay::ReceiverSession::secretRequested, this, [this](airplay::SecretKind kind, bool previousWasWrong) {
        if (remote_) {
            // Opens the way for one answer; answerSecret() and declineSecret() do nothing unless
            // this is set.
            remote_->awaitingSecret = true;
            emit secretRequested(remote_->receiver.name, kind, previousWasWrong);
        }
    });
    connect(raw, &airplay::ReceiverSession::controlFailed, this, [this](airplay::SessionControl, airplay::SessionEnd why) {
        // The receiver goes on playing; what it would not do is said, not faked.
        if (remote_) {
            emit routeOutcome(RouteOutcome{RouteOutcome::Kind::ControlRefused, remote_->receiver.name,
                                           RouteProblem{RouteProblem::Kind::SessionEnded, why}});
            // Takes the session's state again, replacing what pause(), seekTo() or setSpeed() had
            // put in remote_ ahead of the receiver.
            sessionStateChanged();
        }
    });
    emit routeChanged();
    emit stateChanged();
    raw->start();
}

void PlayerRouter::routeToLocal()
{
    if (!remote_) {
        return;
    }
    // Copied first, as retire() empties remote_.
    const double position = remote_->position;
    const bool play = !remote_->paused;
    const double rate = remote_->rate;
    retire();
    engine_.setSpeed(rate);
    engine_.reload(position, play);
    emit routeChanged();
    emit stateChanged();
    emit routeOutcome(RouteOutcome{RouteOutcome::Kind::PlayingHere, {}, {}});
}

void PlayerRouter::answerSecret(const QString& text)
{
    if (!remote_ || !remote_->awaitingSecret) {
        return;
    }
    // Cleared before the answer goes out: a second answer is ignored until the session asks again.
    remote_->awaitingSecret = false;
    // The session takes either kind as what the person typed.
    remote_->session->submitPassword(text);
}

void PlayerRouter::declineSecret()
{
    if (remote_ && remote_->awaitingSecret) {
        remote_->awaitingSecret = false;
        // The route stays until the session reports finished(); sessionFinished() then brings
        // playback back.
        remote_->session->cancel();
    }
}

// Copies the session's state into remote_, but only in the Playing phase. Before that, remote_
// keeps the position and duration routeTo() gave it, so the view does not jump while connecting.
void PlayerRouter::sessionStateChanged()
{
    if (!remote_) {
        return;
    }
    const airplay::SessionState session = remote_->session->state();
    const bool confirmed = session.phase == airplay::SessionPhase::Playing;
    if (confirmed) {
        remote_->position = session.position;
        remote_->paused = session.paused;
        remote_->rate = session.rate;
        // Read and cleared in one step, so the wish is applied at most once. For example, if pause
        // was pressed while connecting and the receiver confirms with paused false, true differs
        // from false and the session is told to pause.
        const std::optional<bool> asked = std::exchange(remote_->pausedWhileConnecting, std::nullopt);
        if (!remote_->playing && asked && *asked != session.paused) {
            // Paused or played while the receiver was still being reached:
            // what the person asked for last is what it is to do now it plays.
            remote_->paused = *asked;
            if (*asked) {
                remote_->session->pause();
            } else {
                remote_->session->resume();
            }
        }
        // A missing or zero duration from the receiver does not erase the one already known.
        if (session.duration && *session.duration > 0) {
            remote_->duration = session.duration;
        }
    }
    // Runs once per route, as playing is not set back to false. It must come after the block
    // above, which relies on playing still being false at the first confirmation.
    if (confirmed && !remote_->playing) {
        remote_->playing = true;
        // The speed the person chose here goes with the video.
        if (engine_.speed() != 1) {
            remote_->session->setRate(engine_.speed());
        }
        // The engine is unloaded only now, so a failed connection still had its last frame to
        // show.
        engine_.stop();
        emit routeChanged();
        emit routeOutcome(RouteOutcome{RouteOutcome::Kind::PlayingOnReceiver, remote_->receiver.name, {}});
    }
    emit stateChanged();
}

void PlayerRouter::sessionFinished(const airplay::SessionEnd& end)
{
    if (!remote_) {
        return;
    }
    if (end.reason == airplay::SessionEndReason::Stopped) {
        return;  // ours: the route already changed
    }
    if (end.reason == airplay::SessionEndReason::EndedOnReceiver) {
        // The receiver finished the media (or was stopped at its own remote):
        // the video stays here, at its end, paused.
        const double position = remote_->position;
        // This runs inside the session's own finished() signal, so deleting it here would destroy
        // the sender in mid-call. Ownership is released and the event loop deletes it.
        std::unique_ptr<airplay::ReceiverSession> session = std::move(remote_->session);
        remote_.reset();
        session.release()->deleteLater();
        engine_.reload(position, false);
        emit routeChanged();
        emit stateChanged();
        emit routeOutcome(RouteOutcome{RouteOutcome::Kind::PlayingHere, {}, {}});
        return;
    }
    comeBack(end.reason == airplay::SessionEndReason::Cancelled
                 ? RouteProblem{RouteProblem::Kind::CancelledBeforePlaying, end}
                 : RouteProblem{RouteProblem::Kind::SessionEnded, end},
             true);
}

// Ends a route that failed, was cancelled or lost its receiver, and picks up here where it was:
// with position 90 and paused false, the engine reloads at 90 and plays. The problem is stored
// before routeChanged(), so a listener calling problem() already finds it.
void PlayerRouter::comeBack(const RouteProblem& problem, bool sessionFinished)
{
    if (!remote_) {
        return;
    }
    const QString name = remote_->receiver.name;
    const double position = remote_->position;
    const bool play = !remote_->paused;
    problems_[remote_->receiver.serviceName] = problem;
    // A session that finished goes with the event loop; one that did not
    // (the receiver left the network) is given up.
    std::unique_ptr<airplay::ReceiverSession> session = std::move(remote_->session);
    remote_.reset();
    if (sessionFinished) {
        session.release()->deleteLater();
    } else {
        retired_.keepUntilFinished(std::move(session), false);
    }
    engine_.reload(position, play);
    emit routeChanged();
    emit stateChanged();
    emit routeOutcome(RouteOutcome{RouteOutcome::Kind::CouldNotPlay, name, problem});
}

// Needs remote_ to be set. It emits nothing, leaving callers to announce the change once they are
// done.
void PlayerRouter::retire()
{
    std::unique_ptr<airplay::ReceiverSession> session = std::move(remote_->session);
    remote_.reset();
    retired_.keepUntilFinished(std::move(session), true);
}

void PlayerRouter::play()
{
    if (!remote_) {
        engine_.play();
        return;
    }
    // Shown at once, without waiting for the receiver; its next report in the Playing phase
    // replaces it.
    remote_->paused = false;
    if (!remote_->playing) {
        remote_->pausedWhileConnecting = false;
    }
    remote_->session->resume();
    emit stateChanged();
}

void PlayerRouter::pause()
{
    if (!remote_) {
        engine_.pause();
        return;
    }
    // Noted even if remote_ is already paused, since the receiver may start out playing anyway.
    // The last of play() and pause() wins.
    if (!remote_->playing) {
        remote_->pausedWhileConnecting = true;
    }
    if (!remote_->paused) {
        remote_->paused = true;
        remote_->session->pause();
        emit stateChanged();
    }
}

void PlayerRouter::togglePlayPause()
{
    if (state().paused) {
        play();
    } else {
        pause();
    }
}

void PlayerRouter::seekTo(double seconds, bool exact)
{
    if (!remote_) {
        engine_.seekTo(seconds, exact);
        return;
    }
    if (!exact) {
        return;  // a receiver gets the place the person lets go of, not every step of a drag
    }
    // Kept as the new position at once, so seekBy() counts from it; a negative place becomes 0.
    remote_->position = std::max(0.0, seconds);
    remote_->session->seekTo(remote_->position);
    emit stateChanged();
}

void PlayerRouter::seekBy(double seconds)
{
    if (!remote_) {
        engine_.seekBy(seconds);
        return;
    }
    // The receiver's position is taken to be the last one asked for until it
    // says otherwise, so quick presses add up here as well.
    double target = std::max(0.0, remote_->position + seconds);
    if (remote_->duration) {
        target = std::min(target, *remote_->duration);
    }
    seekTo(target, true);
}

void PlayerRouter::retry()
{
    if (!remote_) {
        engine_.retry();
    }
}

void PlayerRouter::setVolume(double percent)
{
    // Goes to the engine on either route; the session is not told.
    engine_.setVolume(percent);
}

void PlayerRouter::setMuted(bool muted)
{
    engine_.setMuted(muted);
}

void PlayerRouter::setSpeed(double speed)
{
    if (!remote_) {
        engine_.setSpeed(speed);
        return;
    }
    remote_->rate = speed;
    remote_->session->setRate(speed);
    emit stateChanged();
}

void PlayerRouter::stop()
{
    if (remote_) {
        retire();
        emit routeChanged();
    }
    // Needed after a route too: while the receiver was still connecting, the engine was only
    // paused, with its media loaded.
    engine_.stop();
}


}  // namespace desktop
