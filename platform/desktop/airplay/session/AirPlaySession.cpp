#include "platform/desktop/airplay/session/AirPlaySession.h"

#include "platform/desktop/airplay/protocol/AirPlayProtocol.h"
#include "platform/desktop/airplay/channel/EventChannel.h"
#include "platform/desktop/airplay/channel/TimingResponder.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <utility>

namespace desktop::airplay {

namespace {

const QByteArray legacyUserAgent = "MediaControl/1.0";
const QByteArray currentUserAgent = "AirPlay/550.10";
const QByteArray binaryPlist = "application/x-apple-binary-plist";

constexpr std::uint64_t bit(int index)
{
    return std::uint64_t{1} << index;
}
constexpr std::uint64_t unifiedMediaControl = bit(38);
constexpr std::uint64_t systemPairing = bit(43);
constexpr std::uint64_t coreUtilsPairing = bit(48);

// What SETUP says about the sender. The model and system are those of the
// sender that current receivers are known to open URL sessions for; whether
// they look at them is not known, so nothing is made up here.
const QString senderModel = QStringLiteral("iPhone14,3");
const QString senderSystem = QStringLiteral("iPhone OS");
const QString senderSystemVersion = QStringLiteral("16.5");
const QString senderSourceVersion = QStringLiteral("690.7.1");
const QString senderName = QStringLiteral("Tormalune");

// Ours, in the form of a MAC address (locally administered), one per process.
QString senderDeviceId()
{
    static const QString id = [] {
        QStringList parts;
        for (int index = 0; index < 6; ++index) {
            int octet = static_cast<int>(QRandomGenerator::system()->bounded(256));
            if (index == 0) {
                octet = (octet & 0xFC) | 0x02;
            }
            parts.append(QStringLiteral("%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper());
        }
        return parts.join(QLatin1Char(':'));
    }();
    return id;
}

// The same, as iOS names itself on the URL-video requests.
QByteArray senderDeviceIdHeader()
{
    return "X-Apple-Device-ID: 0x" + senderDeviceId().remove(QLatin1Char(':')).toLower().toLatin1();
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 6);
}

airplay::ByteView view(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

QString txtValue(const std::map<std::string, std::string>& txt, const std::string& key)
{
    for (const auto& [name, value] : txt) {
        if (lower(name) == key) {
            return QString::fromStdString(value);
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<AirPlaySession> AirPlaySession::create(SessionRequest request, PairingCredentialStore& store)
{
    return create(std::move(request), store, Timings{});
}

std::unique_ptr<AirPlaySession> AirPlaySession::create(SessionRequest request, PairingCredentialStore& store,
                                                       Timings timings)
{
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

AirPlaySession::AirPlaySession(SessionRequest request, PairingCredentialStore& store, Timings timings)
    : request_(std::move(request)), store_(store), timings_(timings),
      access_(airplay::ReceiverAccess::fromTxt(request_.txt)),
      connection_(std::make_unique<ReceiverConnection>(request_.address, request_.port))
{
    state_.position = std::max(0.0, request_.startSeconds);
    state_.duration = request_.knownDuration;
    state_.paused = request_.startPaused;
    wantsPaused_ = request_.startPaused;
    deviceId_ = txtValue(request_.txt, "deviceid");
    receiverKey_ = deviceId_.isEmpty() ? request_.receiverName : deviceId_;
    passwordReceiver_.deviceId = receiverKey_;
    passwordReceiver_.publicKey = txtValue(request_.txt, "pk").toLower();
    passwordReceiver_.address = QHostAddress(request_.address).toString();
    passwordReceiver_.port = request_.port;
    framingKey_ = (receiverKey_ + QLatin1Char('@') + passwordReceiver_.address + QLatin1Char(':') +
                   QString::number(request_.port))
                      .toStdString();
    dacpId_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16).toUpper();
    activeRemote_ = QByteArray::number(QRandomGenerator::system()->generate());

    connect(connection_.get(), &ReceiverConnection::closed, this, &AirPlaySession::receiverClosed);
    pollTimer_.setInterval(timings_.pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &AirPlaySession::poll);
    feedbackTimer_.setInterval(timings_.feedbackInterval);
    connect(&feedbackTimer_, &QTimer::timeout, this, &AirPlaySession::sendFeedback);
    startDeadline_.setSingleShot(true);
    startDeadline_.setInterval(timings_.startDeadline);
    connect(&startDeadline_, &QTimer::timeout, this, [this] { finish({SessionEndReason::NeverStarted}); });
}

AirPlaySession::~AirPlaySession()
{
    pairing_.reset();
    if (events_) {
        events_->close();
    }
    connection_->abandon();
    channelSecret_.wipe();
}

void AirPlaySession::start()
{
    if (started_ || ended_) {
        return;
    }
    started_ = true;
    if (std::optional<airplay::SecretBytes> password = ReceiverPasswords::find(passwordReceiver_)) {
        digest_.setPassword(std::move(*password));
    }
    // Nothing happens inside the call: the caller may still be connecting.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ended_) {
                return;
            }
            if (!access_.needsInfo()) {
                chooseWay();
                return;
            }
            send(httpRequest("GET", "/info"), [this](const ReceiverAnswer& answer) {
                if (endedBy(answer)) {
                    return;
                }
                // Without an answer the record is all there is to go by.
                if (answer.succeeded()) {
                    (void)access_.completeFromInfo(view(answer.response.body));
                }
                chooseWay();
            });
        },
        Qt::QueuedConnection);
}

// Requests.

void AirPlaySession::send(ReceiverRequest request, Reply reply, std::optional<int> timeout)
{
    auto attempt = std::make_shared<Attempt>();
    attempt->request = std::move(request);
    attempt->timeout = timeout.value_or(timings_.answerDeadline);
    attempt->reply = std::move(reply);
    transmit(std::move(attempt));
}

void AirPlaySession::transmit(std::shared_ptr<Attempt> attempt)
{
    ReceiverRequest request = attempt->request;
    attempt->nonce.reset();
    if (const auto authorization = digest_.authorize(request.method, request.target)) {
        request.headers.append("Authorization: " + authorization->header);
        attempt->nonce = authorization->nonce;
    }
    QPointer<AirPlaySession> self(this);
    connection_->send(std::move(request), attempt->timeout, [self, attempt](const ReceiverAnswer& answer) {
        if (self && !self->ended_) {
            self->answered(attempt, answer);
        }
    });
}

void AirPlaySession::answered(const std::shared_ptr<Attempt>& attempt, const ReceiverAnswer& answer)
{
    if (answer.failure == ReceiverAnswer::Failure::None && answer.response.status == 401) {
        switch (digest_.challenged(answer.response.header("www-authenticate"), attempt->nonce, attempt->retries)) {
        case DigestAuthenticator::Verdict::Retry:
            ++attempt->retries;
            transmit(attempt);
            return;
        case DigestAuthenticator::Verdict::AskForPassword:
            waitForPassword(attempt, false);
            return;
        case DigestAuthenticator::Verdict::PasswordRefused:
            ReceiverPasswords::forget(passwordReceiver_);
            digest_.dropPassword();
            waitForPassword(attempt, true);
            return;
        case DigestAuthenticator::Verdict::NotDigest:
            break;
        }
    }
    if (answer.succeeded() && attempt->nonce) {
        digest_.accepted();
    }
    if (attempt->reply) {
        attempt->reply(answer);
    }
}

void AirPlaySession::waitForPassword(std::shared_ptr<Attempt> attempt, bool previousWasWrong)
{
    if (stopping_) {
        finish({SessionEndReason::Stopped});
        return;
    }
    parked_.push_back(std::move(attempt));
    if (waitingForPassword_) {
        return;
    }
    waitingForPassword_ = true;
    askSecret(SecretKind::Password, previousWasWrong, [this](std::optional<QString> password) {
        waitingForPassword_ = false;
        if (ended_) {
            return;
        }
        if (!password) {
            finish({SessionEndReason::Cancelled});
            return;
        }
        airplay::SecretBytes typed = DigestAuthenticator::passwordBytes(*password);
        ReceiverPasswords::remember(passwordReceiver_, typed.copy());
        digest_.setPassword(std::move(typed));
        std::vector<std::shared_ptr<Attempt>> waiting = std::move(parked_);
        parked_.clear();
        for (std::shared_ptr<Attempt>& parked : waiting) {
            parked->retries = 0;
            transmit(parked);
        }
    });
}

ReceiverRequest AirPlaySession::httpRequest(const QByteArray& method, const QByteArray& target) const
{
    ReceiverRequest request;
    request.method = method;
    request.target = target;
    request.headers.append("User-Agent: " + (path_ == Path::Encrypted ? currentUserAgent : legacyUserAgent));
    if (!sessionId_.isEmpty()) {
        // Receivers tell URL-video requests from the others by this header.
        request.headers.append("X-Apple-Session-ID: " + sessionId_);
        request.headers.append(senderDeviceIdHeader());
    }
    return request;
}

ReceiverRequest AirPlaySession::controlRequest(const QByteArray& method, const QByteArray& target)
{
    ReceiverRequest request;
    request.method = method;
    request.target = target;
    request.headers.append("User-Agent: " + currentUserAgent);
    frame(request, controlFraming_.framing());
    return request;
}

void AirPlaySession::frame(ReceiverRequest& request, airplay::Framing framing)
{
    if (framing == airplay::Framing::Http) {
        request.protocol = "HTTP/1.1";
        return;
    }
    request.protocol = "RTSP/1.0";
    // One count for the session, across its connections, as RTSP's CSeq is
    // for the session's requests.
    request.headers = QList<QByteArray>{"CSeq: " + QByteArray::number(++sequence_), "DACP-ID: " + dacpId_,
                                        "Active-Remote: " + activeRemote_, "Client-Instance: " + dacpId_} +
                      request.headers;
}

bool AirPlaySession::endedBy(const ReceiverAnswer& answer)
{
    if (answer.failure == ReceiverAnswer::Failure::None) {
        return false;
    }
    finish(sessionEndFrom(answer));
    return true;
}

// Asking the person.

void AirPlaySession::askSecret(SecretKind kind, bool previousWasWrong, ReceiverPairing::Answer answer)
{
    prompts_.push_back(Prompt{kind, previousWasWrong, std::move(answer)});
    if (prompts_.size() > 1 || ended_) {
        return;  // asked once the one before is answered
    }
    phaseBeforePrompt_ = state_.phase;
    setPhase(SessionPhase::WaitingForPerson);
    emit secretRequested(kind, previousWasWrong);
}

void AirPlaySession::answerPrompt(const QString& text)
{
    if (ended_ || prompts_.empty()) {
        return;
    }
    Prompt prompt = std::move(prompts_.front());
    setPhase(phaseBeforePrompt_);
    // Answered before it leaves the queue, so that a request it makes waits
    // behind the ones already queued.
    prompt.answer(text);
    if (ended_ || prompts_.empty()) {
        return;
    }
    prompts_.pop_front();
    if (!prompts_.empty()) {
        phaseBeforePrompt_ = state_.phase;
        setPhase(SessionPhase::WaitingForPerson);
        emit secretRequested(prompts_.front().kind, prompts_.front().previousWasWrong);
    }
}

void AirPlaySession::submitPin(const QString& pin)
{
    answerPrompt(pin);
}

void AirPlaySession::submitPassword(const QString& password)
{
    answerPrompt(password);
}

void AirPlaySession::cancel()
{
    finish({SessionEndReason::Cancelled});
}

// The way in.

void AirPlaySession::chooseWay()
{
    method_ = access_.method();
    const bool homeKit = (access_.features() & (unifiedMediaControl | coreUtilsPairing)) != 0;
    const bool transientOffered = (access_.features() & (systemPairing | coreUtilsPairing)) != 0;
    switch (*method_) {
    case airplay::PairingMethod::NoUrlPlayback:
        finish({SessionEndReason::CannotPlayVideo});
        return;
    case airplay::PairingMethod::AccessControlled:
        finish({SessionEndReason::PairingDisabled});
        return;
    case airplay::PairingMethod::None:
        playLegacy();
        return;
    case airplay::PairingMethod::Password:
        // Legacy receivers ask through HTTP Digest, answered when they do.
        if (!homeKit) {
            playLegacy();
        } else {
            pair(transientOffered ? ReceiverPairing::Way::HapTransientElsePassword : ReceiverPairing::Way::HapPassword);
        }
        return;
    case airplay::PairingMethod::LegacyPin:
        pair(ReceiverPairing::Way::LegacyPin);
        return;
    case airplay::PairingMethod::HapTransient:
        pair(ReceiverPairing::Way::HapTransient);
        return;
    case airplay::PairingMethod::HapPin:
        pair(ReceiverPairing::Way::HapPin);
        return;
    }
}

void AirPlaySession::pair(ReceiverPairing::Way way)
{
    pairingFraming_ = airplay::RequestFraming(airplay::RequestFraming::remembered(framingKey_).value_or(
        airplay::RequestFraming::firstForPairing(way != ReceiverPairing::Way::LegacyPin)));
    ReceiverPairing::Context context;
    context.deviceId = receiverKey_;
    context.receiverName = request_.receiverName;
    context.store = &store_;
    context.connection = connection_.get();
    context.framing = &pairingFraming_;
    context.send = [this](ReceiverRequest request, Reply reply) { send(std::move(request), std::move(reply)); };
    context.frame = [this](ReceiverRequest& request, airplay::Framing framing) { frame(request, framing); };
    context.askSecret = [this](SecretKind kind, bool previousWasWrong, ReceiverPairing::Answer answer) {
        askSecret(kind, previousWasWrong, std::move(answer));
    };
    pairing_ = std::make_unique<ReceiverPairing>(way, std::move(context));
    pairing_->start([this, way](ReceiverPairing::Outcome outcome) {
        // Whatever came of it, what the receiver answered to is how it is
        // spoken to next time.
        if (pairingFraming_.confirmed()) {
            airplay::RequestFraming::remember(framingKey_, pairingFraming_.framing());
        }
        if (ended_) {
            return;
        }
        if (const auto* end = std::get_if<SessionEnd>(&outcome)) {
            finish(*end);
            return;
        }
        ReceiverPairing::Paired& paired = std::get<ReceiverPairing::Paired>(outcome);
        if (way == ReceiverPairing::Way::LegacyPin) {
            path_ = Path::LegacyPaired;
            playLegacy();
        } else {
            setUpSession(std::move(paired.channelSecret));
        }
    });
}

// Current receivers.

void AirPlaySession::setUpSession(airplay::SecretBytes secret)
{
    path_ = Path::Encrypted;
    channelSecret_ = std::move(secret);
    sessionId_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toLower();
    const QHostAddress local = connection_->localAddress();
    timing_ = TimingResponder::create(local, QHostAddress(request_.address));
    if (!timing_) {
        finish({SessionEndReason::Internal});
        return;
    }
    const QByteArray host = local.protocol() == QAbstractSocket::IPv6Protocol ? '[' + local.toString().toLatin1() + ']'
                                                                             : local.toString().toLatin1();
    rtspTarget_ = "rtsp://" + host + '/' + QByteArray::number(QRandomGenerator::system()->generate());

    airplay::SessionSetup fields;
    fields.deviceId = senderDeviceId();
    fields.sessionUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    fields.timingPort = timing_->port();
    fields.name = senderName;
    fields.model = senderModel;
    fields.osName = senderSystem;
    fields.osVersion = senderSystemVersion;
    fields.sourceVersion = senderSourceVersion;
    sendSetup(airplay::encodeSessionSetup(fields));
}

void AirPlaySession::sendSetup(const QByteArray& body)
{
    ReceiverRequest setup = controlRequest("SETUP", rtspTarget_);
    setup.headers.append("Content-Type: " + binaryPlist);
    setup.body = body;
    send(std::move(setup), [this, body](const ReceiverAnswer& answer) {
        if (endedBy(answer)) {
            return;
        }
        // The connection is encrypted and pinned, so only a 404 can send
        // SETUP again in the other framing, on it; RECORD, /feedback and
        // TEARDOWN follow the framing SETUP was answered in.
        if (controlFraming_.fallBackAfter(true, answer.response.status)) {
            sendSetup(body);
            return;
        }
        if (!answer.succeeded()) {
            finish(sessionEndFrom(answer));
            return;
        }
        const std::optional<quint16> eventPort = airplay::parseSessionSetupAnswer(answer.response.body);
        if (!eventPort) {
            finish({SessionEndReason::NotUnderstood});
        } else if (*eventPort == 0) {
            record();  // no event connection offered
        } else {
            openEvents(*eventPort);
        }
    });
}

void AirPlaySession::openEvents(quint16 port)
{
    events_ = EventChannel::create(request_.address, port, channelSecret_.view());
    if (!events_) {
        finish({SessionEndReason::Internal});
        return;
    }
    connect(events_.get(), &EventChannel::connected, this, &AirPlaySession::record);
    connect(events_.get(), &EventChannel::closed, this, &AirPlaySession::receiverClosed);
    connect(events_.get(), &EventChannel::unreachable, this, [this] { finish({SessionEndReason::Unreachable}); });
    events_->open();
}

void AirPlaySession::record()
{
    sendFeedback();
    feedbackTimer_.start();
    send(controlRequest("RECORD", rtspTarget_), [this](const ReceiverAnswer& answer) {
        if (endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            finish(sessionEndFrom(answer));
            return;
        }
        playEncrypted(1);
    });
}

void AirPlaySession::playEncrypted(int attempt)
{
    playRequested_ = true;
    setPhase(SessionPhase::Starting);
    ReceiverRequest play = httpRequest("POST", "/play");
    play.headers.append("Content-Type: " + binaryPlist);
    play.headers.append("X-Apple-Stream-ID: 1");
    play.headers.append("X-Apple-ProtocolVersion: 1");
    play.body = airplay::encodeUrlPlayRequest(request_.mediaAddress, std::max(0.0, request_.startSeconds),
                                              QString::fromLatin1(sessionId_));
    send(std::move(play), [this, attempt](const ReceiverAnswer& answer) {
        if (endedBy(answer)) {
            return;
        }
        // Receivers are known to answer 500 at first now and then.
        if (answer.response.status == 500 && attempt < timings_.playAttempts) {
            QTimer::singleShot(timings_.playRetryDelay, this, [this, attempt] {
                if (!ended_ && !stopping_) {
                    playEncrypted(attempt + 1);
                }
            });
            return;
        }
        if (!answer.succeeded()) {
            finish(sessionEndFrom(answer));
            return;
        }
        afterPlayEncrypted();
    });
}

void AirPlaySession::afterPlayEncrypted()
{
    ReceiverRequest property = controlRequest("PUT", "/setProperty?actionAtItemEnd");
    property.headers.append("Content-Type: " + binaryPlist);
    property.body = airplay::encodePropertyValue(0);
    send(std::move(property), [this](const ReceiverAnswer& answer) {
        // Whether the receiver takes the property does not decide playback.
        if (endedBy(answer)) {
            return;
        }
        // Without a rate the media may stay paused.
        const bool paused = request_.startPaused;
        send(httpRequest("POST", "/rate?value=" + number(paused ? 0 : 1)), [this, paused](const ReceiverAnswer& rate) {
            if (endedBy(rate)) {
                return;
            }
            if (rate.succeeded()) {
                state_.paused = paused;
            }
            startPolling();
        });
    });
}

void AirPlaySession::sendFeedback()
{
    if (feedbackInFlight_ || ended_ || stopping_) {
        return;
    }
    feedbackInFlight_ = true;
    send(controlRequest("POST", "/feedback"), [this](const ReceiverAnswer& answer) {
        feedbackInFlight_ = false;
        // A keep-alive: what the receiver thinks of it matters only if it is
        // gone.
        endedBy(answer);
    });
}

// Legacy receivers.

void AirPlaySession::playLegacy()
{
    if (path_ == Path::Undecided) {
        path_ = Path::Legacy;
    }
    sessionId_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    playRequested_ = true;
    setPhase(SessionPhase::Starting);
    const double start = std::max(0.0, request_.startSeconds);
    const double fraction =
        request_.knownDuration && *request_.knownDuration > 0 ? std::min(1.0, start / *request_.knownDuration) : 0.0;
    ReceiverRequest play = httpRequest("POST", "/play");
    play.headers.append("Content-Type: " + binaryPlist);
    play.body = airplay::encodePlayRequest(request_.mediaAddress, fraction, start, QString::fromLatin1(sessionId_));
    send(std::move(play), [this](const ReceiverAnswer& answer) {
        if (endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            finish(sessionEndFrom(answer));
            return;
        }
        if (!request_.startPaused) {
            startPolling();
            return;
        }
        send(httpRequest("POST", "/rate?value=" + number(0)), [this](const ReceiverAnswer& rate) {
            if (endedBy(rate)) {
                return;
            }
            state_.paused = rate.succeeded();
            startPolling();
        });
    });
}

// Both.

void AirPlaySession::startPolling()
{
    if (ended_ || stopping_) {
        return;
    }
    startDeadline_.start();
    pollTimer_.start();
    poll();
}

void AirPlaySession::poll()
{
    if (pollInFlight_ || ended_ || stopping_) {
        return;
    }
    pollInFlight_ = true;
    const int asked = controlsSent_;
    send(httpRequest("GET", "/playback-info"), [this, asked](const ReceiverAnswer& answer) {
        pollInFlight_ = false;
        if (endedBy(answer) || stopping_) {
            return;
        }
        takePlaybackInfo(answer, asked == controlsSent_);
        if (!ended_ && readBackWanted_) {
            readBackWanted_ = false;
            poll();
        }
    });
}

void AirPlaySession::takePlaybackInfo(const ReceiverAnswer& answer, bool current)
{
    if (!answer.succeeded()) {
        if (++refusedPolls_ >= timings_.refusedPolls) {
            finish(sessionEndFrom(answer));
        }
        return;
    }
    refusedPolls_ = 0;
    const std::optional<airplay::PlaybackInfo> info =
        airplay::parsePlaybackInfo(answer.response.body, answer.response.header("content-type"));
    if (info && info->error) {
        finish({SessionEndReason::MediaFailed, static_cast<int>(info->error->code)});
        return;
    }
    if (!info || !info->duration) {
        // Loading, or no longer playing anything.
        if (state_.phase == SessionPhase::Playing && ++pollsWithoutMedia_ >= timings_.pollsAfterMedia) {
            finish({SessionEndReason::EndedOnReceiver});
        }
        return;
    }
    pollsWithoutMedia_ = 0;
    startDeadline_.stop();
    state_.duration = info->duration;
    // An answer asked for before the latest control describes the receiver
    // before it: the control's own read-back says what it did.
    if (current) {
        // Only the read-back that follows the scrub may pause again.
        const bool afterScrubWhilePaused = pauseAgainAfterScrub_ && wantsPaused_;
        pauseAgainAfterScrub_ = false;
        if (info->position) {
            state_.position = *info->position;
        }
        if (info->rate) {
            const bool receiverPlays = *info->rate != 0;
            if (receiverPlays && afterScrubWhilePaused) {
                // Some receivers start playing on every scrub. The person
                // paused: pause it again, once, and read back what it does.
                pause();
            } else {
                state_.paused = !receiverPlays;
            }
        }
    }
    if (state_.phase == SessionPhase::Starting) {
        state_.phase = SessionPhase::Playing;
    }
    emit stateChanged();
}

void AirPlaySession::readBack()
{
    if (pollInFlight_) {
        readBackWanted_ = true;
        return;
    }
    poll();
}

void AirPlaySession::control(SessionControl which, ReceiverRequest request, const std::function<void()>& asked,
                             std::function<void()> accepted)
{
    if (ended_ || stopping_ || state_.phase != SessionPhase::Playing) {
        return;
    }
    ++controlsSent_;
    // Shown as asked until the receiver says otherwise, so that the window
    // does not jump back while the request is on its way. (No signal from
    // inside the call: the caller shows what it asked for itself.)
    asked();
    send(std::move(request), [this, which, accepted = std::move(accepted)](const ReceiverAnswer& answer) {
        if (endedBy(answer)) {
            return;
        }
        if (!answer.succeeded()) {
            emit controlFailed(which, sessionEndFrom(answer));
        } else if (accepted) {
            accepted();
        }
        // Accepted or not, what the receiver does now is what is shown.
        readBack();
    });
}

void AirPlaySession::pause()
{
    control(SessionControl::Pause, httpRequest("POST", "/rate?value=" + number(0)), [this] {
        wantsPaused_ = true;
        state_.paused = true;
    });
}

void AirPlaySession::resume()
{
    control(SessionControl::Resume, httpRequest("POST", "/rate?value=" + number(1)), [this] {
        wantsPaused_ = false;
        pauseAgainAfterScrub_ = false;
        state_.paused = false;
    });
}

void AirPlaySession::seekTo(double seconds)
{
    const double position = std::max(0.0, seconds);
    control(
        SessionControl::Seek, httpRequest("POST", "/scrub?position=" + number(position)),
        [this, position] { state_.position = position; }, [this] { pauseAgainAfterScrub_ = wantsPaused_; });
}

void AirPlaySession::stop()
{
    if (ended_ || stopping_) {
        return;
    }
    if (!playRequested_ || !prompts_.empty()) {
        finish({SessionEndReason::Stopped});
        return;
    }
    stopping_ = true;
    pollTimer_.stop();
    feedbackTimer_.stop();
    startDeadline_.stop();
    setPhase(SessionPhase::Stopping);
    // Whatever the receiver does, the session ends within the stop requests'
    // deadlines.
    QTimer::singleShot(timings_.stopDeadline * 3 + 500, this, [this] { finish({SessionEndReason::Stopped}); });
    if (path_ == Path::Encrypted) {
        stopCurrentReceiver(0);
        return;
    }
    send(httpRequest("POST", "/stop"), [this](const ReceiverAnswer&) { finish({SessionEndReason::Stopped}); },
         timings_.stopDeadline);
}

void AirPlaySession::stopCurrentReceiver(int step)
{
    ReceiverRequest request;
    switch (step) {
    case 0:
        request = httpRequest("POST", "/rate?value=" + number(0));
        break;
    case 1:
        request = httpRequest("POST", "/stop");
        break;
    case 2:
        request = controlRequest("TEARDOWN", rtspTarget_);
        break;
    default:
        finish({SessionEndReason::Stopped});
        return;
    }
    send(std::move(request), [this, step](const ReceiverAnswer& answer) {
        if (answer.failure != ReceiverAnswer::Failure::None) {
            finish({SessionEndReason::Stopped});
            return;
        }
        stopCurrentReceiver(step + 1);
    }, timings_.stopDeadline);
}

void AirPlaySession::receiverClosed()
{
    // While we stop, closing is what the receiver was asked to do (TEARDOWN
    // closes the event connection, sometimes before its answer arrives).
    finish({stopping_ ? SessionEndReason::Stopped : SessionEndReason::SessionDropped});
}

void AirPlaySession::setPhase(SessionPhase phase)
{
    if (state_.phase != phase) {
        state_.phase = phase;
        emit stateChanged();
    }
}

void AirPlaySession::finish(SessionEnd end)
{
    if (ended_) {
        return;
    }
    ended_ = true;
    pollTimer_.stop();
    feedbackTimer_.stop();
    startDeadline_.stop();
    if (events_) {
        events_->close();
    }
    connection_->abandon();
    prompts_.clear();
    parked_.clear();
    channelSecret_.wipe();
    state_.phase = SessionPhase::Finished;
    // From the event loop, last: the receiver of the signal may destroy us.
    QMetaObject::invokeMethod(this, [this, end] { emit finished(end); }, Qt::QueuedConnection);
}

}  // namespace desktop::airplay
