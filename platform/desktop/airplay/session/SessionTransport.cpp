/*
 * Sends a session's requests over one connection, signs them once a password is known, and queues
 * the questions put to the person. send() wraps a request in a shared Attempt and transmit() puts
 * a copy of it on the wire; answered() then hands the answer to the reply, transmits the attempt
 * again, or parks it until a password is typed. One password answer releases all parked attempts
 * together. After end(), late answers are dropped and no further question is announced.
 */
#include "platform/desktop/airplay/session/SessionTransport.h"

#include "platform/desktop/airplay/protocol/UserAgent.h"
#include "platform/desktop/airplay/session/SenderDeviceId.h"

#include <QPointer>
#include <QRandomGenerator>

#include <utility>

namespace desktop::airplay {

// Both random identifiers are drawn once and kept for the life of the object, so its RTSP requests
// all name the same sender. The first is written as upper-case hex without leading zeros: 255
// would become FF.
SessionTransport::SessionTransport(const QString& address, quint16 port, ReceiverPasswords::Receiver receiver,
                                   int answerDeadline, QObject* parent)
    : QObject(parent), connection_(address, port), receiver_(std::move(receiver)), answerDeadline_(answerDeadline),
      dacpId_(QByteArray::number(QRandomGenerator::system()->generate64(), 16).toUpper()),
      activeRemote_(QByteArray::number(QRandomGenerator::system()->generate()))
{
    connect(&connection_, &ReceiverConnection::closed, this, &SessionTransport::closed);
}

void SessionTransport::recallPassword()
{
    if (std::optional<SecretBytes> password = ReceiverPasswords::find(receiver_)) {
        digest_.setPassword(std::move(*password));
    }
}

void SessionTransport::send(ReceiverRequest request, Reply reply, std::optional<int> timeout)
{
    // Shared, because the connection's callback and the parked list hold the attempt in turn, and
    // a retry goes on with the same one.
    auto attempt = std::make_shared<Attempt>();
    attempt->request = std::move(request);
    attempt->timeout = timeout.value_or(answerDeadline_);
    attempt->reply = std::move(reply);
    transmit(std::move(attempt));
}

void SessionTransport::transmit(std::shared_ptr<Attempt> attempt)
{
    // The stored request stays unsigned; a retry signs a fresh copy, so old Authorization headers
    // never pile up.
    ReceiverRequest request = attempt->request;
    // Cleared first, so that an unsigned sending is not taken for one signed with the nonce of the
    // sending before.
    attempt->nonce.reset();
    if (const auto authorization = digest_.authorize(request.method, request.target)) {
        request.headers.append("Authorization: " + authorization->header);
        attempt->nonce = authorization->nonce;
    }
    // The callback can outlive this object: the guarded pointer turns null when it is destroyed,
    // and ended_ covers the time between end() and that.
    QPointer<SessionTransport> self(this);
    connection_.send(std::move(request), attempt->timeout, [self, attempt](const ReceiverAnswer& answer) {
        if (self && !self->ended_) {
            self->answered(attempt, answer);
        }
    });
}

void SessionTransport::answered(const std::shared_ptr<Attempt>& attempt, const ReceiverAnswer& answer)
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
            // Dropped from the store as well as from the authenticator; otherwise a later
            // recallPassword() would take up the refused password again.
            ReceiverPasswords::forget(receiver_);
            digest_.dropPassword();
            waitForPassword(attempt, true);
            return;
        case DigestAuthenticator::Verdict::NotDigest:
            // The 401 goes to the caller like any other answer; sessionEndFrom() makes
            // PasswordRequired of it.
            break;
        }
    }
    // Only a signed request says something about the password; a success without a nonce proves
    // nothing.
    if (answer.succeeded() && attempt->nonce) {
        digest_.accepted();
    }
    if (attempt->reply) {
        attempt->reply(answer);
    }
}

void SessionTransport::waitForPassword(std::shared_ptr<Attempt> attempt, bool previousWasWrong)
{
    if (stopping_) {
        // The attempt is not parked and its reply never runs; failed() is all the session hears of
        // it.
        emit failed({SessionEndReason::Stopped});
        return;
    }
    // Parked before the check below, so that a request challenged while the question is open joins
    // the list and the same answer releases it.
    parked_.push_back(std::move(attempt));
    if (waitingForPassword_) {
        return;
    }
    waitingForPassword_ = true;
    askSecret(SecretKind::Password, previousWasWrong, [this](std::optional<QString> password) {
        waitingForPassword_ = false;
        // A handler of secretAnswered() may have called end(), and answer() still runs this
        // callback then.
        if (ended_) {
            return;
        }
        if (!password) {
            emit failed({SessionEndReason::Cancelled});
            return;
        }
        SecretBytes typed = DigestAuthenticator::passwordBytes(*password);
        // The store and the authenticator each get bytes of their own. The password is kept before
        // the receiver has accepted it; a refusal removes it again in answered().
        ReceiverPasswords::remember(receiver_, typed.copy());
        digest_.setPassword(std::move(typed));
        // Emptied before anything is sent, so that an attempt challenged again is parked in a
        // fresh list.
        std::vector<std::shared_ptr<Attempt>> waiting = std::move(parked_);
        parked_.clear();
        for (std::shared_ptr<Attempt>& parked : waiting) {
            // Retries made before this password do not count against it.
            parked->retries = 0;
            transmit(parked);
        }
    });
}

bool SessionTransport::endedBy(const ReceiverAnswer& answer)
{
    // An error status, 401 included, is no transport failure: it gives false and is left to the
    // caller.
    if (answer.failure == ReceiverAnswer::Failure::None) {
        return false;
    }
    emit failed(sessionEndFrom(answer));
    return true;
}

ReceiverRequest SessionTransport::httpRequest(const QByteArray& method, const QByteArray& target) const
{
    ReceiverRequest request;
    request.method = method;
    request.target = target;
    request.headers.append(encrypted_ ? currentUserAgentHeader : legacyUserAgentHeader);
    if (!sessionId_.isEmpty()) {
        // Receivers tell URL-video requests from the others by this header.
        request.headers.append("X-Apple-Session-ID: " + sessionId_);
        request.headers.append(senderDeviceIdHeader());
    }
    return request;
}

void SessionTransport::frame(ReceiverRequest& request, Framing framing)
{
    if (framing == Framing::Http) {
        // HTTP requests take no number from sequence_, so the RTSP count has no gaps from them.
        request.protocol = "HTTP/1.1";
        return;
    }
    // Frame a request once only: a second call would add these headers again and use up another
    // number. The count is raised before use, so the first RTSP request carries CSeq 1.
    request.protocol = "RTSP/1.0";
    // One count for the session, across its connections, as RTSP's CSeq is
    // for the session's requests.
    request.headers = QList<QByteArray>{"CSeq: " + QByteArray::number(++sequence_), "DACP-ID: " + dacpId_,
                                        "Active-Remote: " + activeRemote_, "Client-Instance: " + dacpId_} +
                      request.headers;
}

void SessionTransport::startUrlSession(QByteArray sessionId, bool encrypted)
{
    sessionId_ = std::move(sessionId);
    encrypted_ = encrypted;
}

void SessionTransport::askSecret(SecretKind kind, bool previousWasWrong, Answer answer)
{
    prompts_.push_back(Prompt{kind, previousWasWrong, std::move(answer)});
    // The front entry is the question being shown, so only an entry that finds the queue empty is
    // announced at once.
    if (prompts_.size() > 1 || ended_) {
        return;  // asked once the one before is answered
    }
    emit secretRequested(kind, previousWasWrong);
}

void SessionTransport::answer(const QString& text)
{
    if (ended_ || prompts_.empty()) {
        return;
    }
    // Moved out because the answer may lead to end(), which clears the queue and would destroy the
    // function while it runs.
    Prompt prompt = std::move(prompts_.front());
    emit secretAnswered();
    // Answered before it leaves the queue, so that a question the answer
    // asks waits behind the ones already queued.
    prompt.answer(text);
    // The queue may have been emptied by end() meanwhile, and pop_front() needs an entry.
    if (ended_ || prompts_.empty()) {
        return;
    }
    prompts_.pop_front();
    if (!prompts_.empty()) {
        emit secretRequested(prompts_.front().kind, prompts_.front().previousWasWrong);
    }
}

void SessionTransport::beginStopping()
{
    // Only waitForPassword() reads this, so a challenge the authenticator can retry by itself is
    // still answered while stopping.
    stopping_ = true;
}

void SessionTransport::end()
{
    // Nothing resets this: a transport that has ended stays ended.
    ended_ = true;
    connection_.abandon();
    prompts_.clear();
    parked_.clear();
}

}  // namespace desktop::airplay
