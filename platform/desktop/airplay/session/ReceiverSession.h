#pragma once

// What a route needs from an attempt to play one address on one receiver,
// and nothing more, so that the router can be tested with a fake session.
// AirPlaySession is the real one.
//
// Contract, for every implementation:
// - Main thread only; every call returns at once, and what the receiver makes
//   of it comes later through the signals, from the event loop. Only what the
//   call itself settles may be signalled inside it: stateChanged() for the
//   phase it moves to (stop() to Stopping, an answer out of
//   WaitingForPerson), and secretRequested() for the next question an answer
//   leaves. finished() never comes from inside a call.
// - One object per attempt: start() once; after finished() it does nothing
//   more and emits nothing more.
// - secretRequested(kind, previousWasWrong) waits for the caller: answer with
//   submitPin() / submitPassword() (either takes the text the person typed,
//   whatever `kind` was asked) or cancel(). Until then the session waits, as
//   long as it takes. Only one request is pending at a time.
// - finished(end) is emitted exactly once, last, with the reason. The session
//   may be destroyed in a slot connected to finished(); from other signals'
//   slots use deleteLater().
// - pause(), resume(), seekTo(), setRate() act once the receiver plays (they are dropped
//   before); a control the receiver refuses is reported by controlFailed()
//   and the session goes on. state() shows what a control asked for as soon
//   as it is sent, and what the receiver does once that is read back.

#include "platform/desktop/airplay/session/SecretKind.h"
#include "platform/desktop/airplay/session/SessionControl.h"
#include "platform/desktop/airplay/session/SessionEnd.h"
#include "platform/desktop/airplay/session/SessionRequest.h"
#include "platform/desktop/airplay/session/SessionState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace desktop::airplay {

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
    // The rate to play at (1 normal); while paused, the rate a resume asks for.
    virtual void setRate(double rate) = 0;
    // Tells the receiver to stop and closes: finished(Stopped), within a few
    // seconds whatever the receiver does.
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
