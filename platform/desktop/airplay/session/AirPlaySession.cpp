/*
 * Runs one playback attempt as a chain of callbacks: start() queues the choice of a way in,
 * chooseWay() goes straight to a flow or through pair() first, and the flow takes over from there.
 * The parts share the request, the state and the transport through context(), and report back by
 * its callbacks and by signals. Endings pass through finish(), where ended_ lets just the first
 * one count.
 */
#include "platform/desktop/airplay/session/AirPlaySession.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/TxtValue.h"
#include "platform/desktop/airplay/session/CurrentPlaybackFlow.h"
#include "platform/desktop/airplay/session/LegacyPlaybackFlow.h"
#include "platform/desktop/airplay/session/RemotePlayback.h"
#include "platform/desktop/airplay/session/SessionContext.h"
#include "platform/desktop/airplay/session/SessionTransport.h"

#include <QHostAddress>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace desktop::airplay {

namespace {

// The 64-bit one matters: the indexes used here lie above 31, where shifting a plain int would be
// undefined.
constexpr std::uint64_t bit(int index)
{
    return std::uint64_t{1} << index;
}
constexpr std::uint64_t unifiedMediaControl = bit(38);
constexpr std::uint64_t systemPairing = bit(43);
constexpr std::uint64_t coreUtilsPairing = bit(48);

}  // namespace

std::unique_ptr<AirPlaySession> AirPlaySession::create(SessionRequest request, PairingCredentialStore& store)
{
    return create(std::move(request), store, Timings{});
}

std::unique_ptr<AirPlaySession> AirPlaySession::create(SessionRequest request, PairingCredentialStore& store,
                                                       Timings timings)
{
    // QHostAddress parses literals and does no name lookup, so a host name comes out null and is
    // turned down here.
    if (QHostAddress(request.address).isNull() || request.port == 0) {
        return nullptr;
    }
    const QUrl media(request.mediaAddress);
    const QString scheme = media.scheme().toLower();
    if (!media.isValid() || media.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return nullptr;
    }
    return std::unique_ptr<AirPlaySession>(new AirPlaySession(std::move(request), store, timings));
}

// access_ reads the member request_, not the moved-from parameter; that works because request_ is
// declared, and so initialised, before it. The transport must be created before context() is
// called, which dereferences it.
AirPlaySession::AirPlaySession(SessionRequest request, PairingCredentialStore& store, Timings timings)
    : request_(std::move(request)), store_(store), timings_(timings), access_(ReceiverAccess::fromTxt(request_.txt))
{
    // A negative start counts as the beginning: -5 becomes 0.
    state_.position = std::max(0.0, request_.startSeconds);
    state_.duration = request_.knownDuration;
    state_.paused = request_.startPaused;
    const QString deviceId = txtValue(request_.txt, "deviceid");
    receiverKey_ = deviceId.isEmpty() ? request_.receiverName : deviceId;
    ReceiverPasswords::Receiver passwordReceiver;
    passwordReceiver.deviceId = receiverKey_;
    passwordReceiver.publicKey = txtValue(request_.txt, "pk").toLower();
    // Parsing and printing again gives one spelling per address, so the keys do not depend on how
    // the request wrote it.
    passwordReceiver.address = QHostAddress(request_.address).toString();
    passwordReceiver.port = request_.port;
    // Built before passwordReceiver is moved into the transport, as it reads the address from it.
    framingKey_ = (receiverKey_ + QLatin1Char('@') + passwordReceiver.address + QLatin1Char(':') +
                   QString::number(request_.port))
                      .toStdString();

    transport_ = std::make_unique<SessionTransport>(request_.address, request_.port, std::move(passwordReceiver),
                                                    timings_.answerDeadline);
    connect(transport_.get(), &SessionTransport::secretRequested, this, &AirPlaySession::askPerson);
    connect(transport_.get(), &SessionTransport::secretAnswered, this, [this] { setPhase(phaseBeforePrompt_); });
    connect(transport_.get(), &SessionTransport::failed, this, &AirPlaySession::finish);
    connect(transport_.get(), &SessionTransport::closed, this, &AirPlaySession::receiverClosed);

    playback_ = std::make_unique<RemotePlayback>(context());
    connect(playback_.get(), &RemotePlayback::controlFailed, this, &AirPlaySession::controlFailed);
}

AirPlaySession::~AirPlaySession()
{
    // Both work through references to the transport and to members of the session, so they go
    // while those still exist.
    pairing_.reset();
    flow_.reset();
}

SessionContext AirPlaySession::context()
{
    return SessionContext{
        request_,
        timings_,
        *transport_,
        state_,
        [this] {
            // From here on stop() runs the flow's stop requests instead of just ending the
            // session.
            playRequested_ = true;
            setPhase(SessionPhase::Starting);
        },
        [this] { emit stateChanged(); },
        [this](SessionEnd end) { finish(end); },
    };
}

void AirPlaySession::start()
{
    if (started_ || ended_) {
        return;
    }
    started_ = true;
    transport_->recallPassword();
    // Nothing happens inside the call: the caller may still be connecting.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // cancel() or stop() may have ended the session between start() and this turn of the
            // event loop.
            if (ended_) {
                return;
            }
            if (!access_.needsInfo()) {
                chooseWay();
                return;
            }
            transport_->send(transport_->httpRequest("GET", "/info"), [this](const ReceiverAnswer& answer) {
                if (transport_->endedBy(answer)) {
                    return;
                }
                // Without an answer the record is all there is to go by.
                if (answer.succeeded()) {
                    (void)access_.completeFromInfo(byteView(answer.response.body));
                }
                chooseWay();
            });
        },
        Qt::QueuedConnection);
}

// Asking the person: the transport keeps the questions, one at a time.

void AirPlaySession::askPerson(SecretKind kind, bool previousWasWrong)
{
    // Saved before setPhase() overwrites it; the secretAnswered handler puts it back.
    phaseBeforePrompt_ = state_.phase;
    setPhase(SessionPhase::WaitingForPerson);
    emit secretRequested(kind, previousWasWrong);
}

void AirPlaySession::submitPin(const QString& pin)
{
    transport_->answer(pin);
}

void AirPlaySession::submitPassword(const QString& password)
{
    transport_->answer(password);
}

void AirPlaySession::cancel()
{
    finish({SessionEndReason::Cancelled});
}

// The way in.

void AirPlaySession::chooseWay()
{
    method_ = access_.method();
    // These two flags matter only for the password case. Bit 38 alone gives HapPassword; bit 48
    // makes both true and gives HapTransientElsePassword; with neither 38 nor 48 the receiver is
    // played as legacy, even when bit 43 is set.
    const bool homeKit = (access_.features() & (unifiedMediaControl | coreUtilsPairing)) != 0;
    const bool transientOffered = (access_.features() & (systemPairing | coreUtilsPairing)) != 0;
    switch (*method_) {
    case PairingMethod::NoUrlPlayback:
        finish({SessionEndReason::CannotPlayVideo});
        return;
    case PairingMethod::AccessControlled:
        finish({SessionEndReason::PairingDisabled});
        return;
    case PairingMethod::None:
        playLegacy();
        return;
    case PairingMethod::Password:
        // Legacy receivers ask through HTTP Digest, answered when they do.
        if (!homeKit) {
            playLegacy();
        } else {
            pair(transientOffered ? ReceiverPairing::Way::HapTransientElsePassword : ReceiverPairing::Way::HapPassword);
        }
        return;
    case PairingMethod::LegacyPin:
        pair(ReceiverPairing::Way::LegacyPin);
        return;
    case PairingMethod::HapTransient:
        pair(ReceiverPairing::Way::HapTransient);
        return;
    case PairingMethod::HapPin:
        pair(ReceiverPairing::Way::HapPin);
        return;
    }
}

void AirPlaySession::pair(ReceiverPairing::Way way)
{
    // Starts with the framing remembered for this receiver, else with a default that depends on
    // whether the pairing is a HomeKit one. It is a member because the pairing works through a
    // pointer to it and the callback below reads what came of it.
    pairingFraming_ = RequestFraming(RequestFraming::remembered(framingKey_).value_or(
        RequestFraming::firstForPairing(way != ReceiverPairing::Way::LegacyPin)));
    SessionTransport& transport = *transport_;
    ReceiverPairing::Context context;
    context.deviceId = receiverKey_;
    context.receiverName = request_.receiverName;
    context.store = &store_;
    context.connection = &transport.connection();
    context.framing = &pairingFraming_;
    // The lambdas hold the transport by reference, which stays valid because pairing_ is destroyed
    // before transport_.
    context.send = [&transport](ReceiverRequest request, ReceiverPairing::Reply reply) {
        transport.send(std::move(request), std::move(reply));
    };
    context.frame = [&transport](ReceiverRequest& request, Framing framing) { transport.frame(request, framing); };
    context.askSecret = [&transport](SecretKind kind, bool previousWasWrong, ReceiverPairing::Answer answer) {
        transport.askSecret(kind, previousWasWrong, std::move(answer));
    };
    pairing_ = std::make_unique<ReceiverPairing>(way, std::move(context));
    pairing_->start([this, way](ReceiverPairing::Outcome outcome) {
        // Whatever came of it, what the receiver answered to is how it is
        // spoken to next time.
        if (pairingFraming_.confirmed()) {
            RequestFraming::remember(framingKey_, pairingFraming_.framing());
        }
        // Checked after the framing is remembered, so a session that ended meanwhile still leaves
        // it for the next one.
        if (ended_) {
            return;
        }
        if (const auto* end = std::get_if<SessionEnd>(&outcome)) {
            finish(*end);
            return;
        }
        ReceiverPairing::Paired& paired = std::get<ReceiverPairing::Paired>(outcome);
        if (way == ReceiverPairing::Way::LegacyPin) {
            // Set first, so that playLegacy(), which replaces only Undecided, leaves it alone.
            path_ = Path::LegacyPaired;
            playLegacy();
        } else {
            playEncrypted(std::move(paired.channelSecret));
        }
    });
}

void AirPlaySession::playLegacy()
{
    if (path_ == Path::Undecided) {
        path_ = Path::Legacy;
    }
    flow_ = std::make_unique<LegacyPlaybackFlow>(context(), *playback_);
    flow_->start();
}

void AirPlaySession::playEncrypted(SecretBytes channelSecret)
{
    path_ = Path::Encrypted;
    auto flow = std::make_unique<CurrentPlaybackFlow>(context(), *playback_, std::move(channelSecret));
    // Connected while the pointer still has its concrete type, and before start(), so that no
    // closing is missed.
    connect(flow.get(), &CurrentPlaybackFlow::eventsClosed, this, &AirPlaySession::receiverClosed);
    flow_ = std::move(flow);
    flow_->start();
}

// Controls.

void AirPlaySession::pause()
{
    playback_->pause();
}

void AirPlaySession::resume()
{
    playback_->resume();
}

void AirPlaySession::setRate(double rate)
{
    playback_->setRate(rate);
}

void AirPlaySession::seekTo(double seconds)
{
    playback_->seekTo(seconds);
}

// Runs the flow's stop under one overall timer: a stopDeadline of 2000 ms makes it fire after 3 *
// 2000 + 500 = 6500 ms. Whichever comes first, the flow's end or the timer, decides, as the later
// finish() returns early. A second stop() does nothing.
void AirPlaySession::stop()
{
    if (ended_ || stopping_) {
        return;
    }
    // With no playback asked for yet, or a question to the person still open, the session ends at
    // once, without the flow's stop requests.
    if (!playRequested_ || transport_->asking()) {
        finish({SessionEndReason::Stopped});
        return;
    }
    // Set before any stop request goes out, so a connection that closes meanwhile counts as
    // Stopped, not SessionDropped.
    stopping_ = true;
    transport_->beginStopping();
    playback_->stop();
    setPhase(SessionPhase::Stopping);
    // Whatever the receiver does, the session ends within the stop requests'
    // deadlines.
    QTimer::singleShot(timings_.stopDeadline * 3 + 500, this, [this] { finish({SessionEndReason::Stopped}); });
    flow_->stop();
}

// The end.

void AirPlaySession::receiverClosed()
{
    // While we stop, closing is what the receiver was asked to do (TEARDOWN
    // closes the event connection, sometimes before its answer arrives).
    finish({stopping_ ? SessionEndReason::Stopped : SessionEndReason::SessionDropped});
}

void AirPlaySession::setPhase(SessionPhase phase)
{
    // Signals real changes only, so a repeated /play attempt does not announce Starting again.
    if (state_.phase != phase) {
        state_.phase = phase;
        emit stateChanged();
    }
}

// Ends the session once. The flag goes up before anything is closed, so a report set off by the
// closing returns early and cannot replace the reason. The flow closes before the transport it
// sends through. No stateChanged is emitted for the Finished phase: listeners learn of it from
// finished().
void AirPlaySession::finish(SessionEnd end)
{
    if (ended_) {
        return;
    }
    ended_ = true;
    playback_->stop();
    if (flow_) {
        flow_->close();
    }
    transport_->end();
    state_.phase = SessionPhase::Finished;
    // From the event loop, last: the receiver of the signal may destroy us.
    QMetaObject::invokeMethod(this, [this, end] { emit finished(end); }, Qt::QueuedConnection);
}

}  // namespace desktop::airplay
