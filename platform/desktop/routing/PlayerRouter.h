#pragma once

#include "platform/desktop/airplay/discovery/AirPlayBrowser.h"
#include "platform/desktop/airplay/session/ReceiverSession.h"
#include "platform/desktop/routing/MediaPlayback.h"
#include "platform/desktop/routing/PlaybackState.h"
#include "platform/desktop/routing/RouteOutcome.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace desktop {

class ReceiverDirectory;
class RetiredSessions;

// Where one player's media plays: here (the local engine), or on an AirPlay
// receiver, through one ReceiverSession per attempt. The player's own
// operations, the floating controls and the route picker all go through it,
// so they act on whichever route is active. Main thread only.
//
// The route, as a state machine:
// - Local: the engine plays.
// - Remote, connecting: a session is finding its way in (pairing, asking the
//   person for a PIN or password through secretRequested()); the engine is
//   paused, its last frame still there for the view to keep.
// - Remote, playing: the receiver confirmed; the engine is unloaded, so
//   nothing is decoded or fetched here meanwhile.
// - Back to local: "This computer", or the session ending for any reason but
//   our own stop (refused, dropped, no answer, cancelled...): the engine
//   reloads at the receiver's last known position, playing or paused as it
//   was, and the reason is kept for the route picker and announced.
//
// What it is given, not what it finds: the playback here (the engine), the
// receivers it may offer, where sessions told to stop are kept until they
// finish (the application's, so that a receiver hears its stop), and how a
// session is made. So its tests run it with fakes, without libmpv or Avahi.
// What becomes of a route it says as values (RouteOutcome, RouteProblem); the
// strings room puts them in words.
class PlayerRouter final : public QObject {
    Q_OBJECT

public:
    PlayerRouter(MediaPlayback& playback, ReceiverDirectory& receivers, RetiredSessions& retired,
                 airplay::ReceiverSessionFactory sessions);
    ~PlayerRouter() override;

    void setAllowsExternalPlayback(bool allows) { allowsExternalPlayback_ = allows; }
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }

    // Routes.
    bool isRemote() const { return remote_.has_value(); }
    // The receiver playing (or asked to play) the media, if any: the name
    // people see, and the service name it is known by.
    QString remoteName() const { return remote_ ? remote_->receiver.name : QString(); }
    QString remoteServiceName() const { return remote_ ? remote_->receiver.serviceName : QString(); }
    // Routed, and the receiver has not yet confirmed that it plays.
    bool isConnecting() const { return remote_.has_value() && !remote_->playing; }
    // Why the last attempt with the receiver of this service name ended;
    // Kind::None when it did not fail.
    RouteProblem problem(const QString& serviceName) const;
    // The receivers it may offer.
    ReceiverDirectory& receivers() const { return receivers_; }
    void routeTo(const airplay::AirPlayReceiver& receiver);
    void routeToLocal();

    // The person's answer to secretRequested(): the PIN or password typed, or
    // none (cancel), which brings playback back here.
    void answerSecret(const QString& text);
    void declineSecret();

    // Playback on the active route.
    PlaybackState state() const;
    void play();
    void pause();
    void togglePlayPause();
    void seekTo(double seconds, bool exact = true);
    // From where the last seek asked to be (see MediaEngine::seekBy).
    void seekBy(double seconds);
    // After a failure here: tries again from where playback was.
    void retry();
    void setVolume(double percent);
    void setMuted(bool muted);
    // Here, the engine's speed; on a receiver, its rate, as far as it takes
    // it: the state says what it reports.
    void setSpeed(double speed);
    // Leaves the player without media; a receiver playing it is told to stop.
    void stop();

signals:
    void stateChanged();
    // Local to remote or back, or a receiver's problem changed.
    void routeChanged();
    // Sent right before local playback pauses for a receiver: the last frame is
    // still there to be kept.
    void aboutToRouteAway();
    // What became of a routing request: playing on a receiver, back on this
    // computer, or why a receiver could not play or do as asked.
    void routeOutcome(const desktop::RouteOutcome& outcome);
    // The receiver being connected asks for a PIN (it shows it) or a password;
    // `previousWasWrong` when the last one was refused. Answer with
    // answerSecret() or declineSecret().
    void secretRequested(const QString& receiverName, airplay::SecretKind kind, bool previousWasWrong);

private:
    struct Remote {
        airplay::AirPlayReceiver receiver;
        std::unique_ptr<airplay::ReceiverSession> session;
        bool playing = false;  // the receiver confirmed
        double position = 0;
        std::optional<double> duration;
        bool paused = false;
        double rate = 1;
        // What the person last asked for before the receiver confirmed, if
        // anything: a receiver still being reached may not take it yet.
        std::optional<bool> pausedWhileConnecting;
        bool awaitingSecret = false;
    };

    void sessionStateChanged();
    void sessionFinished(const airplay::SessionEnd& end);
    // Back to local playback after the session ended (or is given up), saying why.
    void comeBack(const RouteProblem& problem, bool sessionFinished);
    // Tells the remote's receiver to stop, keeps its session until it finishes.
    void retire();

    MediaPlayback& engine_;
    ReceiverDirectory& receivers_;
    RetiredSessions& retired_;
    airplay::ReceiverSessionFactory sessions_;
    bool allowsExternalPlayback_ = false;
    std::optional<Remote> remote_;
    std::map<QString, RouteProblem> problems_;
};

}  // namespace desktop
