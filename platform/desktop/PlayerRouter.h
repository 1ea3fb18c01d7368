#pragma once

#include "MediaEngine.h"
#include "PlaybackState.h"
#include "airplay/AirPlayBrowser.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class AirPlayConnection;
struct AirPlayConnectionOutcome;

// Where one player's media plays: here (the local engine), or on an AirPlay
// receiver. The player's own operations, the floating controls and the route
// picker all go through it, so they act on whichever route is active.
//
// Routing away stops local playback (nothing is decoded or fetched here
// meanwhile) and asks the receiver to fetch the very address the player was
// created for; coming back reads the receiver's position, stops it, and plays
// on locally from there. A receiver that refuses, stops answering or
// disappears brings playback back here at the last known position, and its
// problem is kept for the route picker to show. Main thread only.
class PlayerRouter final : public QObject {
    Q_OBJECT

public:
    explicit PlayerRouter(MediaEngine& engine);
    ~PlayerRouter() override;

    void setAllowsExternalPlayback(bool allows) { allowsExternalPlayback_ = allows; }
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }

    // Routes.
    bool isRemote() const { return remote_.has_value(); }
    // The receiver playing (or asked to play) the media, if any.
    QString remoteName() const { return remote_ ? remote_->receiver.name : QString(); }
    // Routed, and the receiver has not yet confirmed that it plays.
    bool isConnecting() const { return remote_.has_value() && !remote_->playing; }
    // Why the last attempt with this receiver failed; empty when it did not.
    QString problem(const QString& receiverName) const;
    // Passwords are kept in memory for the life of the process only.
    bool hasPassword(const QString& receiverName) const;
    void setPassword(const QString& receiverName, const QString& password);
    void routeTo(const AirPlayReceiver& receiver);
    void routeToLocal();

    // Playback on the active route.
    PlaybackState state() const;
    void play();
    void pause();
    void togglePlayPause();
    void seekTo(double seconds, bool exact = true);
    void setVolume(double percent);
    void setMuted(bool muted);
    // Leaves the player without media; a receiver playing it is told to stop.
    void stop();

    // Waits, at most `milliseconds`, for requests still on their way to
    // receivers (the stop sent while the application terminates).
    static void finishPendingRequests(int milliseconds);

signals:
    void stateChanged();
    // Local to remote or back, or a receiver's problem changed.
    void routeChanged();
    // Sent right before local playback stops for a receiver: the last frame is
    // still there to be kept.
    void aboutToRouteAway();
    // What became of a routing request, in a sentence for the person: playing
    // on a receiver, back on this computer, or why a receiver could not play.
    void routeOutcome(const QString& message);

private:
    struct Remote {
        AirPlayReceiver receiver;
        QByteArray sessionId;
        AirPlayConnection* connection = nullptr;
        bool playing = false;   // confirmed by POST /play
        double position = 0;
        std::optional<double> duration;
        bool paused = false;
        std::string challenge;  // the receiver's last Digest challenge
    };

    using Answer = std::function<void(const AirPlayConnectionOutcome&)>;
    // Sends one request on the active route. `answer` sees every outcome,
    // after one retry with the password when the receiver asks for it.
    void send(const QByteArray& method, const QByteArray& path, const QByteArray& contentType, const QByteArray& body,
              int timeout, Answer answer, std::optional<QByteArray> authorization = std::nullopt);
    // An answer that runs `done` on success, and falls back to local playback
    // when the receiver refuses or is gone.
    Answer expect(std::function<void(const airplay::HttpResponse&)> done = nullptr);
    void poll();
    void fallBack(const QString& problem);
    void resumeLocally(double position, bool play);
    void closeRemote();
    void receiversChanged();

    MediaEngine& engine_;
    bool allowsExternalPlayback_ = false;
    std::optional<Remote> remote_;
    std::map<QString, QString> problems_;
    QTimer pollTimer_;
    bool pollInFlight_ = false;
};
