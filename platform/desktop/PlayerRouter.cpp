/*
 * Plays the media either on the local MediaEngine or on an AirPlay receiver over HTTP. `remote_`
 * is the switch: while it is set, play, pause and seek become requests and state() answers from
 * it; otherwise they go to the engine. Requests pass through send(), which answers password
 * challenges, and expect() sorts the outcome into success or fallBack(). A poll each second copies
 * the receiver's position, duration and rate into `remote_`. Leaving a route has a fixed order:
 * copy what is still needed, send any /stop, closeRemote(), then reload the engine.
 */
#include "PlayerRouter.h"

#include "airplay/AirPlayConnection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <vector>

namespace {

// Timeouts and the interval are in milliseconds.
constexpr int kPlayTimeout = 5000;
constexpr int kCommandTimeout = 3000;
constexpr int kStopTimeout = 1500;
constexpr int kPollInterval = 1000;
const QByteArray kUserAgent = "MediaControl/1.0";

// Passwords people typed, for the life of the process; never written anywhere.
std::map<QString, QString>& passwords()
{
    static std::map<QString, QString> stored;
    return stored;
}

// Every connection to a receiver, so that requests still on their way when
// the application terminates can be given a moment to go out.
std::vector<QPointer<AirPlayConnection>>& connections()
{
    // Entries stay in the list; a QPointer turns null when its connection is deleted, so readers
    // must check for that.
    static std::vector<QPointer<AirPlayConnection>> all;
    return all;
}

// A fresh random value, in hex, for each digest answer.
QByteArray clientNonce()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// The Authorization header that answers `challenge` with the password typed
// for `receiverName`; none without one.
std::optional<QByteArray> answerChallenge(const QString& receiverName, const std::string& challenge,
                                          const QByteArray& method, const QByteArray& path)
{
    const auto password = passwords().find(receiverName);
    if (password == passwords().end()) {
        return std::nullopt;
    }
    return airplay::digestAuthorization(challenge, method, path, "AirPlay", password->second.toUtf8(), clientNonce());
}

// Fixed notation whatever the size or locale, so 1.5 becomes "1.500000" and no exponent gets into
// a request path.
QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 6);
}

// The status is looked at after transport failures are ruled out, as a request that got no answer
// has none to report. `hadPassword` separates a wrong password from a missing one, since both
// arrive as 401.
QString describe(const AirPlayConnection::Outcome& outcome, bool hadPassword)
{
    switch (outcome.failure) {
    case AirPlayConnection::Failure::Timeout:
        return QStringLiteral("Did not answer in time");
    case AirPlayConnection::Failure::Refused:
        return QStringLiteral("Could not be reached");
    case AirPlayConnection::Failure::Closed:
        return QStringLiteral("Closed the connection");
    case AirPlayConnection::Failure::Malformed:
        return QStringLiteral("Answered in a way this player does not understand");
    case AirPlayConnection::Failure::None:
        break;
    }
    const int status = outcome.response.status;
    if (status == 401) {
        return hadPassword ? QStringLiteral("The password was not accepted") : QStringLiteral("Asks for a password");
    }
    if (status == 453) {
        return QStringLiteral("Not available right now (453)");
    }
    if (status >= 500) {
        return QStringLiteral("Had an error (%1)").arg(status);
    }
    return QStringLiteral("Refused to play the video (%1)").arg(status);
}

bool succeeded(const AirPlayConnection::Outcome& outcome)
{
    return outcome.failure == AirPlayConnection::Failure::None && outcome.response.status >= 200 &&
           outcome.response.status < 300;
}

// A failure that ends the route: the receiver refuses or is gone.
bool fatal(const AirPlayConnection::Outcome& outcome)
{
    if (outcome.failure != AirPlayConnection::Failure::None) {
        return true;
    }
    const int status = outcome.response.status;
    // Other refusals, such as 404, are neither a success nor fatal: expect() drops them and the
    // route stays up.
    return status == 401 || status == 403 || status == 453 || status >= 500;
}

}  // namespace

PlayerRouter::PlayerRouter(MediaEngine& engine) : engine_(engine)
{
    pollTimer_.setInterval(kPollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &PlayerRouter::poll);
    connect(&engine_, &MediaEngine::stateChanged, this, [this] {
        // While a receiver plays, the engine's own changes, such as the pause and unload made by
        // routeTo, must not be announced as the player's state.
        if (!remote_) {
            emit stateChanged();
        }
    });
}

PlayerRouter::~PlayerRouter()
{
    closeRemote();
}

QString PlayerRouter::problem(const QString& receiverName) const
{
    const auto found = problems_.find(receiverName);
    return found == problems_.end() ? QString() : found->second;
}

bool PlayerRouter::hasPassword(const QString& receiverName) const
{
    return passwords().count(receiverName) != 0;
}

void PlayerRouter::setPassword(const QString& receiverName, const QString& password)
{
    passwords()[receiverName] = password;
}

// Volume and mute come from the engine on both routes. With a receiver, the state counts as
// waiting until /play has succeeded.
PlaybackState PlayerRouter::state() const
{
    PlaybackState state;
    state.volume = engine_.volume();
    state.muted = engine_.isMuted();
    if (remote_) {
        state.position = remote_->position;
        state.duration = remote_->duration;
        state.paused = remote_->paused;
        state.waiting = !remote_->playing;
        return state;
    }
    state.position = engine_.position();
    state.duration = engine_.duration();
    // Until the core runs, what was asked for is what will happen.
    state.paused = engine_.hasStarted() ? engine_.isPaused() : !engine_.wantsToPlay();
    state.waiting = engine_.isWaiting();
    return state;
}

void PlayerRouter::routeTo(const AirPlayReceiver& receiver)
{
    if (!allowsExternalPlayback_ || (remote_ && remote_->receiver.name == receiver.name)) {
        return;
    }
    // routeTo runs once per route, and the unique connection keeps receiversChanged from being
    // called several times for one signal.
    connect(&AirPlayBrowser::shared(), &AirPlayBrowser::receiversChanged, this, &PlayerRouter::receiversChanged,
            Qt::UniqueConnection);
    // Taken before anything changes. When switching from one receiver to another this reads the
    // old `remote_`, so the new one continues from the same place.
    const PlaybackState now = state();
    if (remote_) {
        // Has to precede closeRemote(), because send() does nothing once `remote_` is empty.
        send("POST", "/stop", {}, {}, kStopTimeout, nullptr);
        closeRemote();
    } else {
        // Paused at once, so nothing plays twice; unloaded once the receiver
        // plays, so nothing is decoded or fetched here meanwhile. Until then
        // the last frame is there for the view to keep.
        emit aboutToRouteAway();
        engine_.pause();
    }
    problems_.erase(receiver.name);

    Remote remote;
    remote.receiver = receiver;
    remote.sessionId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    remote.connection = new AirPlayConnection(receiver.address, receiver.port, this);
    remote.position = now.position;
    remote.duration = now.duration;
    remote.paused = now.paused;
    connections().emplace_back(remote.connection);
    // Set before the request below, which send() would otherwise drop, and before the signals, so
    // that listeners already see the new route.
    remote_ = std::move(remote);
    emit routeChanged();
    emit stateChanged();

    // At 30 seconds of 120 this is 0.25. An unknown or zero duration gives 0.0 instead of a
    // division by zero.
    const double fraction = (now.duration && *now.duration > 0) ? now.position / *now.duration : 0.0;
    const QByteArray body = airplay::encodePlayRequest(QString::fromStdString(engine_.address()), fraction, now.position);
    const bool startPaused = now.paused;
    send("POST", "/play", "application/x-apple-binary-plist", body, kPlayTimeout,
         expect([this, startPaused](const airplay::HttpResponse&) {
             // Opens the way for poll(), which does nothing until this is set.
             remote_->playing = true;
             engine_.stop();
             emit routeOutcome(QStringLiteral("Playing on %1").arg(remote_->receiver.name));
             emit stateChanged();
             if (startPaused) {
                 // Carries over the paused state from the moment of routing, once the receiver has
                 // accepted the video.
                 send("POST", "/rate?value=" + number(0), {}, {}, kCommandTimeout, expect());
             }
             pollTimer_.start();
         }));
}

// Asynchronous: the route stays in place until the receiver has answered or the request has
// failed, and the engine is reloaded in the callback.
void PlayerRouter::routeToLocal()
{
    if (!remote_) {
        return;
    }
    pollTimer_.stop();
    // The receiver's own position, fresh; the last polled one if it does not say.
    send("GET", "/playback-info", {}, {}, kCommandTimeout, [this](const AirPlayConnection::Outcome& outcome) {
        // Whatever the receiver says, or does not, playback comes back here.
        const airplay::HttpResponse& response = outcome.response;
        // Without a successful, readable answer the values last stored in `remote_` stand, so the
        // return works even when the receiver is gone.
        if (const auto info = succeeded(outcome) ? airplay::parsePlaybackInfo(response.body, response.header("content-type"))
                                                 : std::nullopt) {
            if (info->position) {
                remote_->position = *info->position;
            }
            if (info->rate) {
                remote_->paused = *info->rate == 0;
            }
        }
        // Copied out because closeRemote() destroys `remote_`.
        const double position = remote_->position;
        const bool play = !remote_->paused;
        // No answer handler is given: closeRemote() ends the route right after, and send() ignores
        // answers for an ended route.
        send("POST", "/stop", {}, {}, kStopTimeout, nullptr);
        closeRemote();
        resumeLocally(position, play);
        emit routeChanged();
        emit stateChanged();
        emit routeOutcome(QStringLiteral("Playing on this computer"));
    });
}

void PlayerRouter::play()
{
    if (!remote_) {
        engine_.play();
        return;
    }
    // Set before the receiver answers so that the controls react at once; a later poll overwrites
    // it with the rate the receiver reports.
    remote_->paused = false;
    send("POST", "/rate?value=" + number(1), {}, {}, kCommandTimeout, expect());
    emit stateChanged();
}

void PlayerRouter::pause()
{
    if (!remote_) {
        engine_.pause();
        return;
    }
    if (!remote_->paused) {
        remote_->paused = true;
        send("POST", "/rate?value=" + number(0), {}, {}, kCommandTimeout, expect());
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
        return;  // a receiver gets the place the user lets go of, not every step of a drag
    }
    // A negative target is clamped, so -2 is sent as "/scrub?position=0.000000". Storing it first
    // shows the new place without waiting for a poll.
    remote_->position = std::max(0.0, seconds);
    send("POST", "/scrub?position=" + number(remote_->position), {}, {}, kCommandTimeout, expect());
    emit stateChanged();
}

// Acts on the local engine even while a receiver plays; the receiver is sent nothing.
void PlayerRouter::setVolume(double percent)
{
    engine_.setVolume(percent);
}

void PlayerRouter::setMuted(bool muted)
{
    engine_.setMuted(muted);
}

// Unlike routeToLocal(), this ends the route without reloading the engine, so nothing plays
// afterwards.
void PlayerRouter::stop()
{
    if (remote_) {
        send("POST", "/stop", {}, {}, kStopTimeout, nullptr);
        closeRemote();
        emit routeChanged();
    }
    engine_.stop();
}

// Sends one request on the current route and passes its outcome to `answer`, which may be null. A
// 401 is retried once with the stored password before `answer` hears of it. `authorization` is
// filled in by that retry; ordinary callers leave it out.
void PlayerRouter::send(const QByteArray& method, const QByteArray& path, const QByteArray& contentType,
                        const QByteArray& body, int timeout, Answer answer, std::optional<QByteArray> authorization)
{
    if (!remote_) {
        return;
    }
    const QString name = remote_->receiver.name;
    if (!authorization && !remote_->challenge.empty()) {
        // Answer the last challenge at once rather than be refused first.
        authorization = answerChallenge(name, remote_->challenge, method, path);
    }
    QList<QByteArray> headers{"User-Agent: " + kUserAgent, "X-Apple-Session-ID: " + remote_->sessionId};
    if (!contentType.isEmpty()) {
        headers.append("Content-Type: " + contentType);
    }
    if (authorization) {
        headers.append("Authorization: " + *authorization);
    }
    AirPlayConnection* connection = remote_->connection;
    // The router may be destroyed before the answer arrives, so the callback tests this pointer
    // before it touches any member.
    QPointer<PlayerRouter> self(this);
    // Also true when a remembered challenge was answered up front. A request that already carried
    // an answer is not repeated, which keeps a wrong password from looping.
    const bool retried = authorization.has_value();
    connection->send(method, path, headers, body, timeout, [=, this](const AirPlayConnection::Outcome& outcome) {
        // Answers for a route that has ended since are of no interest.
        if (!self || !remote_ || remote_->connection != connection) {
            return;
        }
        if (outcome.failure == AirPlayConnection::Failure::None && outcome.response.status == 401) {
            // Kept for the route's later requests, which can then carry an answer from the start.
            remote_->challenge = outcome.response.header("www-authenticate");
            if (!retried) {
                if (auto answered = answerChallenge(name, remote_->challenge, method, path)) {
                    send(method, path, contentType, body, timeout, answer, std::move(answered));
                    return;
                }
            }
        }
        if (answer) {
            answer(outcome);
        }
    });
}

// Wraps `done` in the usual handling: success runs it if there is one, a fatal outcome falls back
// to local playback, and anything else is ignored. `done` may use `remote_` freely, as send() has
// checked it just before.
PlayerRouter::Answer PlayerRouter::expect(std::function<void(const airplay::HttpResponse&)> done)
{
    return [this, done = std::move(done)](const AirPlayConnection::Outcome& outcome) {
        if (succeeded(outcome)) {
            if (done) {
                done(outcome.response);
            }
            return;
        }
        if (fatal(outcome) && remote_) {
            const QString name = remote_->receiver.name;
            // Read before the password is erased below; describe() would otherwise report a
            // refused password as one that was not given.
            const bool hadPassword = hasPassword(name);
            if (outcome.failure == AirPlayConnection::Failure::None && outcome.response.status == 401) {
                // A password that was refused is not offered again.
                passwords().erase(name);
            }
            fallBack(describe(outcome, hadPassword));
        }
    };
}

// One poll at a time: the timer fires every second but an answer may take three, so requests would
// pile up on a slow receiver without the flag.
void PlayerRouter::poll()
{
    if (!remote_ || !remote_->playing || pollInFlight_) {
        return;
    }
    pollInFlight_ = true;
    send("GET", "/playback-info", {}, {}, kCommandTimeout, [this](const AirPlayConnection::Outcome& outcome) {
        pollInFlight_ = false;
        if (!succeeded(outcome)) {
            // Borrows the shared failure handling: a fatal outcome ends the route, while a lesser
            // one waits for the next tick.
            expect()(outcome);
            return;
        }
        const airplay::HttpResponse& response = outcome.response;
        const auto info = airplay::parsePlaybackInfo(response.body, response.header("content-type"));
        if (!info) {
            return;
        }
        if (info->position) {
            remote_->position = *info->position;
        }
        // A missing or zero duration does not replace one that is already known.
        if (info->duration && *info->duration > 0) {
            remote_->duration = info->duration;
        }
        if (info->rate) {
            remote_->paused = *info->rate == 0;
        }
        emit stateChanged();
    });
}

// Ends the route after a failure and goes on locally from the last known position, playing or
// paused as before. The problem stays on record for this receiver until it is next routed to.
void PlayerRouter::fallBack(const QString& problem)
{
    if (!remote_) {
        return;
    }
    const QString name = remote_->receiver.name;
    problems_[name] = problem;
    const double position = remote_->position;
    const bool play = !remote_->paused;
    closeRemote();
    resumeLocally(position, play);
    emit routeChanged();
    emit stateChanged();
    emit routeOutcome(QStringLiteral("Could not play on %1: %2. Playing on this computer.").arg(name, problem));
}

// Loads the media again instead of just unpausing, since the engine was emptied when the receiver
// began to play.
void PlayerRouter::resumeLocally(double position, bool play)
{
    engine_.reload(position, play);
}

void PlayerRouter::closeRemote()
{
    pollTimer_.stop();
    // Cleared here because send() discards answers for an ended route, so poll()'s own callback
    // would not get to reset it and the next route would not be polled.
    pollInFlight_ = false;
    if (!remote_) {
        return;
    }
    AirPlayConnection* connection = remote_->connection;
    // From here on, callbacks still pending on this connection find that the route is gone and do
    // nothing.
    remote_.reset();
    // Requests already sent (a stop) may still go out; the connection goes
    // once it has nothing left to do.
    if (connection->idle()) {
        // Deferred, as this can run inside a callback that the connection itself is making.
        connection->deleteLater();
    } else {
        // 1500 + 500 = 2000 ms, so a /stop just sent reaches its own timeout before the connection
        // is deleted.
        QTimer::singleShot(kStopTimeout + 500, connection, &QObject::deleteLater);
    }
}

void PlayerRouter::receiversChanged()
{
    // A receiver is matched by name, so the route survives list changes as long as that name is
    // still listed.
    if (remote_ && !AirPlayBrowser::shared().receiver(remote_->receiver.name)) {
        fallBack(QStringLiteral("No longer on the network"));
    }
}

// Blocks the caller until no connection is busy or the time is up. Answers need a running event
// loop, so it spins one in slices of about 20 ms and checks again after each; the limit can be
// overrun by roughly one slice.
void PlayerRouter::finishPendingRequests(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto pending = [] {
        for (const auto& connection : connections()) {
            if (connection != nullptr && !connection->idle()) {
                return true;
            }
        }
        return false;
    };
    while (pending() && elapsed.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
