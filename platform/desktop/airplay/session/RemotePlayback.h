#pragma once

// The media on the receiver, once a flow has had it take the address (the
// same on every path; the transport decides the connection). GET
// /playback-info once a second turns into the session's state: a duration
// means the media plays (Starting becomes Playing), an "error" dictionary
// that it failed (MediaFailed), no media for a few answers in a row once it
// played that it ended there (EndedOnReceiver); a few refusals in a row end
// the session with what the last stands for, and no duration within the
// start deadline is NeverStarted.
//
// Controls: pause() and resume() are POST /rate?value=0/1, seekTo() POST
// /scrub?position=, each only while the media plays. The state shows what was
// asked at once (without a signal: the caller shows what it asked for), and
// after every control, accepted or refused, GET /playback-info reads back
// what the receiver does, which then is what the state says; an answer asked
// for before the latest control describes the receiver before it, so its
// position and rate are not taken. A receiver that starts playing on a scrub while
// the person had paused is paused again, once per scrub. A refused control
// is controlFailed(), and playback goes on.
//
// Main thread only; asynchronous. Owned by the session, which outlives it
// (see SessionContext).

#include "platform/desktop/airplay/channel/ReceiverRequest.h"
#include "platform/desktop/airplay/session/SessionContext.h"
#include "platform/desktop/airplay/session/SessionControl.h"
#include "platform/desktop/airplay/session/SessionEnd.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace desktop::airplay {

struct ReceiverAnswer;

class RemotePlayback final : public QObject {
    Q_OBJECT

public:
    explicit RemotePlayback(SessionContext context, QObject* parent = nullptr);

    // The receiver took the address: polling begins, and the start deadline
    // runs.
    void start();

    void pause();
    void resume();
    // POST /rate?value= now when playing, or with the next resume; what the
    // receiver then reports is the state's rate (one that takes none, or
    // only some, keeps its own).
    void setRate(double rate);
    void seekTo(double seconds);

    // The session stops or ends: no more polls or controls, and no deadline.
    void stop();

signals:
    void controlFailed(SessionControl control, SessionEnd why);

private:
    void poll();
    // `current`: no control was sent since the answer was asked for.
    void takePlaybackInfo(const ReceiverAnswer& answer, bool current);
    // GET /playback-info now, or as soon as the one on its way is answered.
    void readBack();
    // `asked` runs when the request goes out, `accepted` when the receiver
    // takes it; either way the receiver's state is read back after.
    void control(SessionControl which, ReceiverRequest request, const std::function<void()>& asked,
                 std::function<void()> accepted = {});

    SessionContext context_;
    QTimer pollTimer_;
    QTimer startDeadline_;
    bool stopped_ = false;
    bool pollInFlight_ = false;
    int pollsWithoutMedia_ = 0;
    int refusedPolls_ = 0;
    int controlsSent_ = 0;
    bool readBackWanted_ = false;
    bool wantsPaused_ = false;  // what the person last asked for
    double rate_ = 1;
    bool pauseAgainAfterScrub_ = false;
};

}  // namespace desktop::airplay
