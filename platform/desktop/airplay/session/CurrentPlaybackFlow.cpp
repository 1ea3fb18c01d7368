/*
 * Brings a paired, encrypted connection to the point where the receiver plays the address, keeps
 * it alive, and stops it. The steps run in turn, each waiting for the one before: SETUP, the event
 * connection if one is offered, RECORD, /play, a property, the rate, and then playback_ takes
 * over. Feedback runs beside them on a timer, from just before RECORD. Endings go out through
 * context_, while stopping_ and closed_ keep the timers from sending once a stop or the end has
 * come.
 */
#include "platform/desktop/airplay/session/CurrentPlaybackFlow.h"

#include "platform/desktop/airplay/channel/ReceiverAnswer.h"
#include "platform/desktop/airplay/protocol/ControlTargets.h"
#include "platform/desktop/airplay/protocol/PlayRequest.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"
#include "platform/desktop/airplay/protocol/SessionSetup.h"
#include "platform/desktop/airplay/protocol/SetPropertyRequest.h"
#include "platform/desktop/airplay/protocol/UserAgent.h"
#include "platform/desktop/airplay/session/RemotePlayback.h"
#include "platform/desktop/airplay/session/SenderDeviceId.h"
#include "platform/desktop/airplay/session/SessionTransport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace desktop::airplay {

namespace {

// What SETUP says about the sender. The model and system are those of the
// sender that current receivers are known to open URL sessions for; whether
// they look at them is not known, so nothing is made up here.
const QString senderModel = QStringLiteral("iPhone14,3");
const QString senderSystem = QStringLiteral("iPhone OS");
const QString senderSystemVersion = QStringLiteral("16.5");
const QString senderSourceVersion = QStringLiteral("690.7.1");
const QString senderName = QStringLiteral("Tormalune");

QByteArray contentTypeHeader()
{
    return QByteArray("Content-Type: ") + binaryPropertyListType;
}

}  // namespace

CurrentPlaybackFlow::CurrentPlaybackFlow(SessionContext context, RemotePlayback& playback, SecretBytes channelSecret,
                                         QObject* parent)
    : PlaybackFlow(parent), context_(std::move(context)), playback_(playback), channelSecret_(std::move(channelSecret))
{
    feedbackTimer_.setInterval(context_.timings.feedbackInterval);
    connect(&feedbackTimer_, &QTimer::timeout, this, &CurrentPlaybackFlow::sendFeedback);
}

void CurrentPlaybackFlow::start()
{
    SessionTransport& transport = context_.transport;
    transport.startUrlSession(QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toLower(), true);
    const QHostAddress local = transport.connection().localAddress();
    // The responder has to exist before SETUP is built, because SETUP carries its port.
    timing_ = TimingResponder::create(local, QHostAddress(context_.request.address));
    if (!timing_) {
        context_.finish({SessionEndReason::Internal});
        return;
    }
    // An IPv6 address goes in square brackets, so that its colons are not read as the start of a
    // port.
    const QByteArray host = local.protocol() == QAbstractSocket::IPv6Protocol ? '[' + local.toString().toLatin1() + ']'
                                                                             : local.toString().toLatin1();
    // The random number gives each flow a target of its own. SETUP, RECORD and TEARDOWN must name
    // the same one, so it is built once and kept.
    rtspTarget_ = "rtsp://" + host + '/' + QByteArray::number(QRandomGenerator::system()->generate());

    SessionSetup fields;
    fields.deviceId = senderDeviceId();
    fields.sessionUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    fields.timingPort = timing_->port();
    fields.name = senderName;
    fields.model = senderModel;
    fields.osName = senderSystem;
    fields.osVersion = senderSystemVersion;
    fields.sourceVersion = senderSourceVersion;
    sendSetup(encodeSessionSetup(fields));
}

// Builds a request in the framing controlFraming_ currently holds, which SETUP's answer settles;
// /play, the rate and /stop come from the transport's httpRequest() instead. Callers add the body
// and its content type afterwards.
ReceiverRequest CurrentPlaybackFlow::controlRequest(const QByteArray& method, const QByteArray& target)
{
    ReceiverRequest request;
    request.method = method;
    request.target = target;
    request.headers.append(currentUserAgentHeader);
    context_.transport.frame(request, controlFraming_.framing());
    return request;
}

// The body is captured by value, so a second try repeats it with the same session UUID and timing
// port. Only the framing differs, as controlRequest() reads it afresh.
void CurrentPlaybackFlow::sendSetup(const QByteArray& body)
{
    ReceiverRequest setup = controlRequest("SETUP", rtspTarget_);
    setup.headers.append(contentTypeHeader());
    setup.body = body;
    context_.transport.send(std::move(setup), [this, body](const ReceiverAnswer& answer) {
        if (context_.transport.endedBy(answer)) {
            return;
        }
        // The connection is encrypted and pinned, so only a 404 can send
        // SETUP again in the other framing, on it; the requests after follow
        // the framing SETUP was answered in.
        if (controlFraming_.fallBackAfter(true, answer.response.status)) {
            sendSetup(body);
            return;
        }
        if (!answer.succeeded()) {
            context_.finish(sessionEndFrom(answer));
            return;
        }
        const std::optional<quint16> eventPort = parseSessionSetupAnswer(answer.response.body);
        // No value means an answer that could not be understood, which ends the session; 0 means a
        // readable answer that names no port, and RECORD follows directly.
        if (!eventPort) {
            context_.finish({SessionEndReason::NotUnderstood});
        } else if (*eventPort == 0) {
            record();  // no event connection offered
        } else {
            openEvents(*eventPort);
        }
    });
}

void CurrentPlaybackFlow::openEvents(quint16 port)
{
    events_ = EventChannel::create(context_.request.address, port, channelSecret_.view());
    if (!events_) {
        context_.finish({SessionEndReason::Internal});
        return;
    }
    // All three are connected before open(), so no signal is missed. RECORD waits for `connected`,
    // and a closing reaches the session through eventsClosed.
    connect(events_.get(), &EventChannel::connected, this, &CurrentPlaybackFlow::record);
    connect(events_.get(), &EventChannel::closed, this, &CurrentPlaybackFlow::eventsClosed);
    connect(events_.get(), &EventChannel::unreachable, this,
            [this] { context_.finish({SessionEndReason::Unreachable}); });
    events_->open();
}

void CurrentPlaybackFlow::record()
{
    // The timer first fires a whole interval after its start, so one request is sent by hand at
    // once.
    sendFeedback();
    feedbackTimer_.start();
    context_.transport.send(controlRequest("RECORD", rtspTarget_), [this](const ReceiverAnswer& answer) {
        if (context_.transport.endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            context_.finish(sessionEndFrom(answer));
            return;
        }
        play(1);
    });
}

// Attempts count from 1: with playAttempts at 3, a 500 on the first or second is tried again after
// playRetryDelay, and a 500 on the third ends the session like any other error.
void CurrentPlaybackFlow::play(int attempt)
{
    SessionTransport& transport = context_.transport;
    // Reported before sending, so a stop() that comes while the answer is awaited goes through the
    // stop requests.
    context_.playRequested();
    ReceiverRequest request = transport.httpRequest("POST", "/play");
    request.headers.append(contentTypeHeader());
    request.headers.append("X-Apple-Stream-ID: 1");
    request.headers.append("X-Apple-ProtocolVersion: 1");
    request.body = encodeUrlPlayRequest(context_.request.mediaAddress, std::max(0.0, context_.request.startSeconds),
                                        QString::fromLatin1(transport.sessionId()));
    transport.send(std::move(request), [this, attempt](const ReceiverAnswer& answer) {
        if (context_.transport.endedBy(answer)) {
            return;
        }
        // Receivers are known to answer 500 at first now and then.
        if (answer.response.status == 500 && attempt < context_.timings.playAttempts) {
            QTimer::singleShot(context_.timings.playRetryDelay, this, [this, attempt] {
                // A stop or the end of the session may have come during the delay.
                if (!closed_ && !stopping_) {
                    play(attempt + 1);
                }
            });
            return;
        }
        if (!answer.succeeded()) {
            context_.finish(sessionEndFrom(answer));
            return;
        }
        afterPlay();
    });
}

// Sends the property, then the rate once that is answered, and starts playback_ whatever status
// either gets; only endedBy() breaks the chain.
void CurrentPlaybackFlow::afterPlay()
{
    ReceiverRequest property = controlRequest("PUT", "/setProperty?actionAtItemEnd");
    property.headers.append(contentTypeHeader());
    property.body = encodePropertyValue(0);
    context_.transport.send(std::move(property), [this](const ReceiverAnswer& answer) {
        SessionTransport& transport = context_.transport;
        // Whether the receiver takes the property does not decide playback.
        if (transport.endedBy(answer)) {
            return;
        }
        // Without a rate the media may stay paused.
        const bool paused = context_.request.startPaused;
        transport.send(transport.httpRequest("POST", rateTarget(paused ? 0 : 1)), [this, paused](const ReceiverAnswer& rate) {
            if (context_.transport.endedBy(rate)) {
                return;
            }
            // A refused rate leaves the shared state as it was, instead of claiming a change the
            // receiver did not make.
            if (rate.succeeded()) {
                context_.state.paused = paused;
            }
            playback_.start();
        });
    });
}

void CurrentPlaybackFlow::sendFeedback()
{
    // One request at a time: a tick that finds the last one unanswered is skipped, so they do not
    // pile up behind a slow receiver.
    if (feedbackInFlight_ || closed_ || stopping_) {
        return;
    }
    feedbackInFlight_ = true;
    context_.transport.send(controlRequest("POST", "/feedback"), [this](const ReceiverAnswer& answer) {
        feedbackInFlight_ = false;
        // A keep-alive: what the receiver thinks of it matters only if it is
        // gone.
        context_.transport.endedBy(answer);
    });
}

// The flag and the timer come first, so neither feedback nor a pending /play retry gets in among
// the stop requests.
void CurrentPlaybackFlow::stop()
{
    stopping_ = true;
    feedbackTimer_.stop();
    stopStep(0);
}

// Each answer starts the next step: rate 0, /stop, TEARDOWN, and then step 3 takes the default
// branch and finishes. An error status does not break the chain; a request that fails without an
// answer does, and still counts as Stopped.
void CurrentPlaybackFlow::stopStep(int step)
{
    SessionTransport& transport = context_.transport;
    ReceiverRequest request;
    switch (step) {
    case 0:
        request = transport.httpRequest("POST", rateTarget(0));
        break;
    case 1:
        request = transport.httpRequest("POST", "/stop");
        break;
    case 2:
        request = controlRequest("TEARDOWN", rtspTarget_);
        break;
    default:
        context_.finish({SessionEndReason::Stopped});
        return;
    }
    transport.send(
        std::move(request),
        [this, step](const ReceiverAnswer& answer) {
            if (answer.failure != ReceiverAnswer::Failure::None) {
                context_.finish({SessionEndReason::Stopped});
                return;
            }
            stopStep(step + 1);
        },
        context_.timings.stopDeadline);
}

// The session calls this from finish(), after setting ended_, so an eventsClosed set off here no
// longer changes the reason. The secret is wiped last; only openEvents() reads it, and no event
// channel is opened after the end.
void CurrentPlaybackFlow::close()
{
    closed_ = true;
    feedbackTimer_.stop();
    if (events_) {
        events_->close();
    }
    channelSecret_.wipe();
}

}  // namespace desktop::airplay
