/*
 * Stands between the view and playback. The router's and the engine's state signals lead to
 * refresh(), which copies the router's state, compares it with what was last shown, position
 * aside, and signals the view only when something differs. A position that moved alone is held in
 * positionPending_ until a video frame or positionTimer_ brings it out. Commands go to the router,
 * track choices straight to the engine. Single-shot timers decide when the controls hide, a wait
 * counts as a stall, an announcement ends and a seek is taken as landed.
 */
#include "platform/desktop/controls/PlayerViewModel.h"

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/desktop/window/QuickWindow.h"
#include "platform/desktop/strings/UserMessages.h"

#include <QUrl>

#include <algorithm>

namespace desktop {

PlayerViewModel::PlayerViewModel(MediaEngine* engine, PlayerRouter* router, QObject* parent)
    : QObject(parent), engine_(engine), router_(router)
{
    // An address whose path ends in /films/a.mp4 gives "a.mp4"; one that ends in a slash has no
    // file name, so its host is used.
    mediaName_ = QUrl(QString::fromStdString(engine->address())).fileName();
    if (mediaName_.isEmpty()) {
        mediaName_ = QUrl(QString::fromStdString(engine->address())).host();
    }
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleMilliseconds);
    connect(&idleTimer_, &QTimer::timeout, this, &PlayerViewModel::hideWhenIdle);
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(kStallMilliseconds);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        // Set before the text is asked for: unless the router is connecting, waitingText() is
        // empty until stalled() holds, and announce() drops empty text.
        stalled_ = true;
        emit stateChanged();
        announce(waitingText(), Cause::Waiting);
    });
    // The position moves with every frame. On its own it is shown with the
    // next video frame, or a little later when none comes (a receiver, a
    // still picture); while the controls are hidden, with a frame about once
    // a second, for screen readers. A change to the scene between video frames costs a
    // frame of its own, the video drawn again included.
    announcementTimer_.setSingleShot(true);
    announcementTimer_.setInterval(kAnnouncementMilliseconds);
    connect(&announcementTimer_, &QTimer::timeout, this, [this] {
        // Text and cause stay, so announcement() still returns the last words after the notice is
        // gone.
        announcementShown_ = false;
        emit announcementChanged();
    });
    busyTimer_.setInterval(kBusyStepMilliseconds);
    connect(&busyTimer_, &QTimer::timeout, this, [this] {
        // Runs 0 to 11 and then 0 again, one turn in 12 x 100 ms = 1.2 s.
        busyStep_ = (busyStep_ + 1) % 12;
        emit busyStepChanged();
    });
    // A seek the engine cannot wait for (the media not yet loaded) lands at once.
    seekFallback_.setSingleShot(true);
    seekFallback_.setInterval(kSeekLandingMilliseconds);
    connect(&seekFallback_, &QTimer::timeout, this, [this] {
        seek_ = Seek::None;
        emit seeked();
    });
    // No interval here: refresh() picks one at each start, depending on whether the controls show.
    positionTimer_.setSingleShot(true);
    connect(&positionTimer_, &QTimer::timeout, this, &PlayerViewModel::showPosition);
    connect(router, &PlayerRouter::stateChanged, this, &PlayerViewModel::refresh);
    connect(router, &PlayerRouter::routeChanged, this, &PlayerViewModel::refresh);
    // Announced without a cause, so no later state change withdraws it early.
    connect(router, &PlayerRouter::routeOutcome, this,
            [this](const RouteOutcome& outcome) { announce(routeOutcomeSentence(outcome)); });
    connect(router, &PlayerRouter::aboutToRouteAway, this, &PlayerViewModel::captureStillRequested);
    connect(engine, &MediaEngine::stateChanged, this, &PlayerViewModel::refresh);
    connect(engine, &MediaEngine::tracksChanged, this, &PlayerViewModel::tracksChanged);
    connect(router, &PlayerRouter::routeChanged, this, &PlayerViewModel::tracksChanged);
    // While a receiver plays, a failure of the engine here is not announced, just as failed()
    // leaves it out.
    connect(engine, &MediaEngine::failed, this, [this] {
        if (!remote()) {
            announce(failureText(), Cause::Failure);
        }
    });
    refresh();
    idleTimer_.start();
}

void PlayerViewModel::setWindow(QuickWindow* window)
{
    window_ = window;
    if (window != nullptr) {
        // fullScreen() reads the window each time and keeps no copy, so the window's signal only
        // has to be passed on.
        connect(window, &QuickWindow::videoFillsWindowChanged, this, &PlayerViewModel::stateChanged);
    }
}

void PlayerViewModel::setControlsEnabled(bool enabled)
{
    controlsEnabled_ = enabled;
    setControlsShown(enabled);
}

bool PlayerViewModel::failed() const
{
    return engine_ != nullptr && engine_->hasFailed() && !remote();
}

QString PlayerViewModel::failureText() const
{
    return failed() ? failureSentence(engine_->failure()) : QString();
}

QString PlayerViewModel::waitingText() const
{
    // Connecting comes first and is said at once; a plain wait stays without words until the stall
    // timer has run out.
    if (router_ != nullptr && router_->isConnecting()) {
        return connectingSentence(router_->remoteName());
    }
    if (!stalled()) {
        return {};
    }
    // Never played yet: still opening; otherwise the data stopped coming.
    return engine_ != nullptr && engine_->isOpening() ? stillLoadingSentence() : waitingForNetworkSentence();
}

bool PlayerViewModel::remote() const
{
    return router_ != nullptr && router_->isRemote();
}

QString PlayerViewModel::remoteName() const
{
    return router_ != nullptr ? router_->remoteName() : QString();
}

bool PlayerViewModel::fullScreen() const
{
    return window_ != nullptr && window_->videoFillsWindow();
}

QString PlayerViewModel::remainingText() const
{
    if (!hasDuration()) {
        return {};
    }
    // With a duration of 90 and a position of 30 this formats 60. A position past the end gives 0,
    // not a negative time.
    return QStringLiteral("-") + formatPlaybackTime(std::max(0.0, duration() - state_.position));
}

QString PlayerViewModel::positionText() const
{
    if (!hasDuration()) {
        return formatPlaybackTime(state_.position);
    }
    return QStringLiteral("%1 of %2").arg(formatPlaybackTime(state_.position), formatPlaybackTime(duration()));
}

QString PlayerViewModel::videoDescription() const
{
    QString status;
    // The order decides: failed() is never true while remote, and ended() comes after waiting(),
    // so a wait at the end reads as loading.
    if (failed()) {
        status = failureText();
    } else if (remote()) {
        status = router_->isConnecting() ? connectingSentence(remoteName())
                 : state_.paused         ? pausedOnSentence(remoteName())
                                         : playingOnSentence(remoteName());
    } else if (waiting()) {
        status = loadingSentence();
    } else if (ended()) {
        status = endedSentence();
    } else {
        status = state_.paused ? pausedSentence() : playingSentence();
    }
    return mediaName_.isEmpty() ? status : QStringLiteral("%1, %2").arg(mediaName_, status);
}

PlayerViewModel::Shown PlayerViewModel::shown() const
{
    // Filled by position, so the order must match the members of Shown.
    Shown shown{state_,   failed(),     failureText(), waitingText(), remote(),
                router_ != nullptr && router_->isConnecting(), remoteName(), title()};
    // Cleared so that two states that differ only in position compare equal in refresh().
    shown.state.position = 0;
    return shown;
}

void PlayerViewModel::refresh()
{
    // These three are read before state_ is replaced, to compare with the new state further down.
    const bool wasPaused = state_.paused;
    const bool wasWaiting = waiting();
    const double previousPosition = state_.position;
    state_ = router_ != nullptr ? router_->state() : PlaybackState{};
    const Shown now = shown();
    if (now == shown_) {
        if (state_.position != previousPosition) {
            // Later moves do not restart the timer, so the delay counts from the first move not
            // yet shown and steady movement cannot put it off forever.
            if (!positionPending_) {
                positionPending_ = true;
                pendingSince_.start();
                // 250 ms with the controls shown, 1000 + 250 = 1250 ms with them hidden. The extra
                // 250 ms lets a video frame that comes after the first second take the position
                // along before the timer does.
                positionTimer_.start(controlsShown_ ? kPositionMilliseconds
                                                    : kHiddenPositionMilliseconds + kPositionMilliseconds);
            }
        }
        return;
    }
    // Compared before shown_ is overwritten, so that connecting is announced once, when it starts.
    const bool startedConnecting = now.connecting && !shown_.connecting;
    shown_ = now;
    updateBusyIndicator();
    // Only the start or end of a wait touches the timer; other changes during a wait leave its ten
    // seconds running.
    if (waiting() != wasWaiting) {
        stalled_ = false;
        if (waiting()) {
            stallTimer_.start();
        } else {
            stallTimer_.stop();
        }
    }
    // The stateChanged() below carries the new position too, so the one held back needs no signal
    // of its own.
    positionPending_ = false;
    positionTimer_.stop();
    // Reads shown_ and stalled_, so it has to come after both are updated.
    withdrawAnnouncementWithoutCause();
    if (startedConnecting) {
        announce(connectingSentence(remoteName()), Cause::Connecting);
    }
    emit stateChanged();
    emit playbackChanged();
    // A seek here waits for its frame; it has landed when the waiting that
    // followed it ends.
    if (seek_ == Seek::Asked && now.state.waiting) {
        // From here the end of the wait marks the landing, however long loading takes, so the
        // fallback must not signal it early.
        seek_ = Seek::Landing;
        seekFallback_.stop();
    } else if (seek_ == Seek::Landing && !now.state.waiting) {
        seek_ = Seek::None;
        emit seeked();
    }
    if (state_.paused != wasPaused) {
        // A paused player keeps its controls up; playing lets them go.
        noteActivity();
    }
}

void PlayerViewModel::showPosition()
{
    positionTimer_.stop();
    if (positionPending_) {
        positionPending_ = false;
        emit stateChanged();
    }
}

void PlayerViewModel::videoFrameArrived()
{
    // With the controls hidden, frames pass without a signal until the position has been held for
    // 1000 ms.
    if (positionPending_ && (controlsShown_ || pendingSince_.elapsed() >= kHiddenPositionMilliseconds)) {
        showPosition();
    }
}

void PlayerViewModel::togglePlayPause()
{
    if (router_ != nullptr) {
        setStopped(false);
        if (failed()) {
            router_->retry();
        } else {
            if (ended()) {
                // Noted before the router is called, so a state reported during the call already
                // finds the seek as asked.
                noteSeek();  // playing at the end starts over
            }
            router_->togglePlayPause();
        }
    }
    noteActivity();
}

void PlayerViewModel::play()
{
    // Toggling while already playing would pause, so a play request then does nothing.
    if (state_.paused || ended() || failed()) {
        togglePlayPause();
    }
}

void PlayerViewModel::pause()
{
    if (router_ != nullptr && !state_.paused) {
        router_->pause();
    }
    noteActivity();
}

void PlayerViewModel::stop()
{
    // A second stop returns here and does not seek to the start again.
    if (router_ == nullptr || failed() || stopped_) {
        return;
    }
    router_->pause();
    noteSeek();
    // Goes to the router directly: this class's own seekTo() would clear stopped_.
    router_->seekTo(0, true);
    setStopped(true);
    noteActivity();
}

void PlayerViewModel::seekTo(double seconds, bool exact)
{
    if (router_ != nullptr && !failed()) {
        setStopped(false);
        if (exact || !remote()) {  // a receiver takes only where a drag ends
            noteSeek();
        }
        // Only the lower end is limited here: -3 becomes 0, while a place past the duration is
        // passed on as it is.
        router_->seekTo(std::max(0.0, seconds), exact);
    }
}

void PlayerViewModel::seekBy(double seconds)
{
    if (router_ != nullptr && !failed()) {
        setStopped(false);
        noteSeek();
        router_->seekBy(seconds);
    }
    // Steps bring the controls up; seekTo() does not do so itself.
    noteActivity();
}

void PlayerViewModel::noteSeek()
{
    if (remote()) {
        // The router takes the place asked for as the receiver's at once; the
        // signal waits for the call to have returned.
        QTimer::singleShot(0, this, &PlayerViewModel::seeked);
        return;
    }
    // Another seek before the first has landed goes back to Asked and restarts the fallback's 1000
    // ms, so the earlier one gets no seeked() of its own.
    seek_ = Seek::Asked;
    seekFallback_.start();
}

void PlayerViewModel::setStopped(bool stopped)
{
    if (stopped_ != stopped) {
        stopped_ = stopped;
        emit playbackChanged();
    }
}

QString PlayerViewModel::title() const
{
    if (engine_ != nullptr && !engine_->title().isEmpty()) {
        return engine_->title();
    }
    return mediaName_;
}

void PlayerViewModel::setVolume(double percent)
{
    if (router_ != nullptr) {
        router_->setVolume(percent);
    }
}

TrackChoices PlayerViewModel::trackChoices() const
{
    if (engine_ == nullptr || remote()) {
        return {};
    }
    return TrackChoices(engine_->tracks(), engine_->preferredLanguages());
}

void PlayerViewModel::chooseTrack(MediaTrack::Kind kind, int id)
{
    // The same condition as in trackChoices(): a choice made just as playback moves to a receiver
    // is dropped.
    if (engine_ != nullptr && !remote()) {
        engine_->chooseTrack(kind, id);
    }
}

void PlayerViewModel::setSpeed(double speed)
{
    if (router_ != nullptr) {
        router_->setSpeed(speed);
    }
}

void PlayerViewModel::toggleMute()
{
    if (router_ != nullptr) {
        // state_ is not changed here; the new value arrives through refresh().
        router_->setMuted(!state_.muted);
    }
}

void PlayerViewModel::toggleFullScreen()
{
    if (window_ != nullptr) {
        window_->setVideoFillsWindow(!window_->videoFillsWindow());
    }
    noteActivity();
}

void PlayerViewModel::leaveFullScreen()
{
    if (window_ != nullptr) {
        window_->setVideoFillsWindow(false);
    }
}

void PlayerViewModel::noteActivity()
{
    // With the controls disabled, neither pointer, keys nor a change of pause can bring them back.
    if (!controlsEnabled_) {
        return;
    }
    setControlsShown(true);
    idleTimer_.start();
}

void PlayerViewModel::setPointerInControls(bool inside)
{
    // Leaving counts as activity too, so the controls stay a full idle period after the pointer
    // has gone.
    pointerInControls_ = inside;
    noteActivity();
}

void PlayerViewModel::setFocusInControls(bool inside)
{
    focusInControls_ = inside;
    noteActivity();
}

void PlayerViewModel::setControlHeld(bool held)
{
    controlHeld_ = held;
    noteActivity();
}

void PlayerViewModel::hideWhenIdle()
{
    const bool inUse = pointerInControls_ || focusInControls_ || controlHeld_;
    if (inUse || state_.paused || failed()) {
        // Checks again after another idle period instead of giving up: refresh() does not restart
        // this timer when a failure ends, so the controls might otherwise never hide.
        idleTimer_.start();
        return;
    }
    setControlsShown(false);
}

void PlayerViewModel::setControlsShown(bool shown)
{
    if (shown != controlsShown_) {
        controlsShown_ = shown;
        if (shown) {
            // A position may have been held for over a second while hidden; it is shown first, so
            // the controls appear with the current time.
            showPosition();
        }
        emit controlsShownChanged();
    }
}

void PlayerViewModel::announce(const QString& text, Cause cause)
{
    // Empty text leaves the earlier announcement and its timer as they are.
    if (text.isEmpty()) {
        return;
    }
    announcement_ = text;
    announcementCause_ = cause;
    announcementShown_ = true;
    // Restarts a running timer, so a replacement gets its full six seconds.
    announcementTimer_.start();
    emit announcementChanged();
}

void PlayerViewModel::withdrawAnnouncementWithoutCause()
{
    // Cause::None matches none of these, so such an announcement ends by its timer or by being
    // replaced.
    const bool gone = (announcementCause_ == Cause::Waiting && !stalled()) ||
                      (announcementCause_ == Cause::Failure && !failed()) ||
                      (announcementCause_ == Cause::Connecting && !shown_.connecting);
    if (announcementShown_ && gone) {
        announcementShown_ = false;
        announcementTimer_.stop();
        emit announcementChanged();
    }
}

bool PlayerViewModel::announcementShownElsewhere() const
{
    // Without this an empty announcement would equal the empty failureText() of normal playback
    // and count as shown.
    if (announcement_.isEmpty()) {
        return false;
    }
    return announcement_ == failureText() || announcement_ == waitingText() ||
           (remote() && announcement_ == playingOnSentence(remoteName()));
}

void PlayerViewModel::updateBusyIndicator()
{
    if (waiting() && !remote()) {
        // Starting an active timer again would begin its 100 ms anew, and frequent state changes
        // could hold the indicator still.
        if (!busyTimer_.isActive()) {
            busyTimer_.start();
        }
    } else {
        busyTimer_.stop();
    }
}

}  // namespace desktop
