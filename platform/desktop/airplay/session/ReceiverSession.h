#pragma once

// What a route needs from an attempt to play one address on one receiver,
// and nothing more, so that the router can be tested with a fake session.
// AirPlaySession is the real one.
//
// Contract, for every implementation:
// - Main thread only; every call returns at once and the outcome comes later
//   through the signals, from the event loop.
// - One object per attempt: start() once; after finished() it does nothing
//   more and emits nothing more.
// - secretRequested(kind, previousWasWrong) waits for the caller: answer with
//   submitPin() / submitPassword() (either takes the text the person typed,
//   whatever `kind` was asked) or cancel(). Until then the session waits, as
//   long as it takes. Only one request is pending at a time.
// - finished(end) is emitted exactly once, last, with the reason. The session
//   may be destroyed in a slot connected to finished(); from other signals'
//   slots use deleteLater().
// - pause(), resume(), seekTo() act once the receiver plays (they are dropped
//   before); a control the receiver refuses is reported by controlFailed()
//   and the session goes on. state() shows what a control asked for as soon
//   as it is sent, and what the receiver does once that is read back.

#include "platform/desktop/airplay/session/SessionEnd.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace desktop::airplay {

// What to play where.
struct SessionRequest {
    QString receiverName;  // the DNS-SD instance name people see
    QString address;       // numeric IPv4 or IPv6
    quint16 port = 0;
    std::map<std::string, std::string> txt;  // the receiver's TXT record, as announced

    QString mediaAddress;  // http(s), handed to the receiver as it is
    double startSeconds = 0;
    std::optional<double> knownDuration;  // for the legacy fraction, when known
    bool startPaused = false;
};

// What the person is asked for.
enum class SecretKind { Pin, Password };

enum class SessionControl { Pause, Resume, Seek, Stop };

enum class SessionPhase {
    Connecting,        // finding the way in, pairing
    WaitingForPerson,  // secretRequested() is pending
    Starting,          // the receiver was asked to play and has not confirmed yet
    Playing,           // the receiver reports the media (playing or paused)
    Stopping,          // stop() is telling the receiver
    Finished,
};

struct SessionState {
    SessionPhase phase = SessionPhase::Connecting;
    double position = 0;  // seconds, as the receiver last reported (or the start, or a seek on its way)
    std::optional<double> duration;
    bool paused = false;  // rate 0 on the receiver
};

class ReceiverSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ReceiverSession() override = default;

    virtual void start() = 0;
    virtual SessionState state() const = 0;

    virtual void submitPin(const QString& pin) = 0;
    virtual void submitPassword(const QString& password) = 0;
    // Declines the pending request, or gives up the attempt at any time,
    // without telling the receiver anything: finished(Cancelled).
    virtual void cancel() = 0;

    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seekTo(double seconds) = 0;
    // Tells the receiver to stop and closes: finished(Stopped), within a
    // couple of seconds whatever the receiver does.
    virtual void stop() = 0;

signals:
    void secretRequested(SecretKind kind, bool previousWasWrong);
    void stateChanged();
    void controlFailed(SessionControl control, SessionEnd why);
    void finished(SessionEnd end);
};

// How a router makes sessions: AirPlaySession::create() bound to the
// program's credential store, or a fake in the router's tests. Nothing when
// the request cannot be tried at all.
using ReceiverSessionFactory = std::function<std::unique_ptr<ReceiverSession>(const SessionRequest&)>;

}  // namespace desktop::airplay
