/*
 * Drives a pairing from stored credentials, or from none, to a single Paired or SessionEnd.
 * start() loads the credentials; readable ones go to verifyHap() or verifyLegacy(), otherwise
 * transient() or askForSecret() and setUp() make a pairing, and new credentials are kept and then
 * verified. The exchanges are state machines that run() steps, each request passing through
 * poster(), post() and sendFramed() to the session's send function. Callbacks hold a QPointer to
 * the pairing, and finished_ lets only the first outcome through. The connection is reset between
 * exchanges and pinned before each one, so no exchange inherits another's state.
 */
#include "platform/desktop/airplay/pairing/ReceiverPairing.h"

#include "platform/desktop/airplay/channel/HapChannelKeys.h"
#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/crypto/Wipe.h"
#include "platform/desktop/airplay/pairing/HapPairSetup.h"
#include "platform/desktop/airplay/pairing/HapPairVerify.h"
#include "platform/desktop/airplay/pairing/LegacyPairSetup.h"
#include "platform/desktop/airplay/pairing/LegacyPairVerify.h"
#include "platform/desktop/airplay/protocol/UserAgent.h"

#include <QPointer>

#include <memory>

namespace desktop::airplay {

namespace {

// What one exchange (pair-setup or pair-verify) came to: its own outcome, a
// failure the receiver named, or an answer that was no answer (transport
// failure or a status other than 2xx).
template <typename Exchange>
using ExchangeResult = std::variant<typename Exchange::Done, airplay::PairingFailure, ReceiverAnswer>;

// Why an exchange failed: the failure the receiver named, or the one its
// error status stands for; or, when no answer came at all, how the session
// ends.
template <typename Exchange>
std::variant<airplay::PairingFailure, SessionEnd> whyFailed(const ExchangeResult<Exchange>& result)
{
    // An answer with a status, such as 470, is translated into a pairing failure, so callers can
    // treat it like one named inside the exchange. Only a transport failure becomes a SessionEnd
    // here.
    if (const auto* answer = std::get_if<ReceiverAnswer>(&result)) {
        if (answer->failure != ReceiverAnswer::Failure::None) {
            return sessionEndFrom(*answer);
        }
        return airplay::pairingFailureFromStatus(answer->response.status);
    }
    // Callers must have dealt with Done already: std::get throws on a result that holds it.
    return std::get<airplay::PairingFailure>(result);
}

// Posts each request of `exchange` and feeds each answer back, to the end.
template <typename Exchange>
void run(std::shared_ptr<Exchange> exchange, const airplay::PairingRequest& request, ReceiverPairing::Post post,
         std::function<void(ExchangeResult<Exchange>)> finish)
{
    // The callback owns a share of the exchange, which keeps its state alive between answers after
    // the caller has returned. If the pairing is destroyed midway, the poster drops the request
    // and `finish` does not run.
    post(request, [exchange, post, finish](const ReceiverAnswer& answer) {
        if (!answer.succeeded()) {
            finish(answer);
            return;
        }
        typename Exchange::Step step = exchange->next(byteView(answer.response.body));
        if (auto* next = std::get_if<airplay::PairingRequest>(&step)) {
            // The same exchange object goes round again, since its next step depends on the state
            // the earlier answers left in it.
            run<Exchange>(exchange, *next, post, finish);
        } else if (auto* done = std::get_if<typename Exchange::Done>(&step)) {
            finish(std::move(*done));
        } else {
            finish(std::get<airplay::PairingFailure>(step));
        }
    });
}

// Wipes the intermediate buffer; the returned copy is the caller's to wipe, as setUp() does.
std::string utf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    std::string copy(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    wipe(bytes);
    return copy;
}

}  // namespace

// The store, connection and framing pointers are used without a null check, and the functions of
// the context are called as they are, so all of them must be set before start().
ReceiverPairing::ReceiverPairing(Way way, Context context, QObject* parent)
    : QObject(parent), way_(way), context_(std::move(context))
{
}

SecretKind ReceiverPairing::secretKind() const
{
    // HapTransientElsePassword counts as a password way because its secret is asked for only after
    // transient pairing was refused.
    return way_ == Way::HapTransientElsePassword || way_ == Way::HapPassword ? SecretKind::Password : SecretKind::Pin;
}

void ReceiverPairing::start(Done done)
{
    done_ = std::move(done);
    QPointer<ReceiverPairing> self(this);
    context_.store->load(context_.deviceId, [self](std::optional<QByteArray> stored) {
        if (self) {
            self->loaded(std::move(stored));
        } else if (stored) {
            // The pairing is gone, so nobody else will clear the credentials that were just
            // loaded.
            wipe(*stored);
        }
    });
}

void ReceiverPairing::loaded(std::optional<QByteArray> stored)
{
    if (!stored) {
        pairWithoutCredentials();
        return;
    }
    // A view into `stored`, not a copy: each branch has to parse it before wiping the bytes, and
    // must not touch it afterwards. The wipe comes before the parse result is checked, so
    // unreadable credentials are cleared from memory as well.
    const std::string_view text(stored->constData(), static_cast<std::size_t>(stored->size()));
    if (hap()) {
        std::optional<airplay::HapCredentials> credentials = airplay::HapCredentials::parse(text);
        wipe(*stored);
        if (credentials) {
            verifyHap(std::move(*credentials));
            return;
        }
    } else {
        std::optional<airplay::LegacyCredentials> credentials = airplay::LegacyCredentials::parse(text);
        wipe(*stored);
        if (credentials) {
            verifyLegacy(std::move(*credentials));
            return;
        }
    }
    // Unreadable, or of the other kind: of no use on this way, but not ours to
    // delete either, since the way comes from what the receiver announces and
    // an impostor announces what it likes. A pairing made now replaces them.
    pairWithoutCredentials();
}

void ReceiverPairing::pairWithoutCredentials()
{
    // Only the two transient ways can try without the person; the others need a secret from the
    // start.
    if (way_ == Way::HapTransient || way_ == Way::HapTransientElsePassword) {
        transient();
    } else {
        askForSecret(false);
    }
}

void ReceiverPairing::post(const airplay::PairingRequest& request, std::string_view hkp, Reply reply)
{
    ReceiverRequest message;
    message.method = "POST";
    message.target = QByteArray::fromStdString(request.path);
    message.headers = {"Content-Type: " + QByteArray::fromStdString(request.contentType), currentUserAgentHeader,
                       "Connection: keep-alive"};
    // The legacy exchanges pass an empty value, which leaves the header out altogether.
    if (!hkp.empty()) {
        message.headers.append("X-Apple-HKP: " + QByteArray(hkp.data(), static_cast<qsizetype>(hkp.size())));
    }
    message.body = toQByteArray(request.body);
    sendFramed(std::move(message), std::move(reply));
}

void ReceiverPairing::sendFramed(ReceiverRequest request, Reply reply)
{
    // Framing changes the request, so it is applied to a copy. The unframed original travels with
    // the callback, ready to be framed afresh if the other framing has to be tried.
    ReceiverRequest framed = request;
    context_.frame(framed, context_.framing->framing());
    QPointer<ReceiverPairing> self(this);
    context_.send(std::move(framed), [self, request = std::move(request), reply = std::move(reply)](
                                         const ReceiverAnswer& answer) mutable {
        if (!self || self->finished_) {
            return;
        }
        // A refused connection is no framing's fault, and an answer we cannot
        // read is not silence: neither moves to the other framing.
        const bool silent = answer.failure == ReceiverAnswer::Failure::Timeout ||
                            answer.failure == ReceiverAnswer::Failure::Closed;
        const bool answered = answer.failure == ReceiverAnswer::Failure::None;
        // fallBackAfter() decides whether another framing is worth trying, and the resend reads
        // framing() again to pick it up. The recursion ends as soon as it declines, and the answer
        // then goes to `reply`, good or bad.
        if ((silent || answered) && self->context_.framing->fallBackAfter(answered, answer.response.status)) {
            // The request starts the exchange again: no state of it is left
            // on a new connection, and a receiver that typed the old one by
            // the framing of its first request sees this one first.
            ReceiverConnection* connection = self->context_.connection;
            // Read before reset(), so that the new connection is left pinned or unpinned just as
            // the exchange had it.
            const bool pinned = connection->pinned();
            connection->reset();
            if (pinned) {
                connection->pin();
            }
            self->sendFramed(std::move(request), std::move(reply));
            return;
        }
        reply(answer);
    });
}

// Goes from M1 to an encrypted connection without asking the person. An authentication failure
// named inside the exchange leads to a second attempt with a newly created setup, and after that
// to askForSecret(); a 470 status goes to askForSecret() at once, on either attempt. Other
// failures end the session.
void ReceiverPairing::transient(int attempt)
{
    std::optional<airplay::HapPairSetup> created = airplay::HapPairSetup::createTransient();
    if (!created) {
        fail({SessionEndReason::Internal});
        return;
    }
    auto setup = std::make_shared<airplay::HapPairSetup>(std::move(*created));
    context_.connection->pin();
    QPointer<ReceiverPairing> self(this);
    run<airplay::HapPairSetup>(
        setup, setup->firstRequest(),
        poster(setup->hkpHeader()),
        [self, attempt](ExchangeResult<airplay::HapPairSetup> result) {
            if (!self) {
                return;
            }
            if (auto* done = std::get_if<airplay::HapPairSetup::Done>(&result)) {
                // Keys are derived through a view of the secret, so this has to come before the
                // secret is moved into Paired. Encryption must also be running before success is
                // reported, because the session goes on using this connection.
                std::optional<airplay::HapChannelKeys> keys = airplay::HapChannelKeys::control(done->transientSecret.view());
                if (!keys || !self->context_.connection->startEncryption(*keys)) {
                    self->fail({SessionEndReason::Internal});
                    return;
                }
                self->succeed(Paired{std::move(done->transientSecret)});
                return;
            }
            // The receiver wants a PIN (or its password) instead: 470 to M1,
            // or it refuses the fixed transient password.
            const auto* answer = std::get_if<ReceiverAnswer>(&result);
            const auto* failure = std::get_if<airplay::PairingFailure>(&result);
            if (failure != nullptr && failure->error == airplay::PairingError::Authentication && attempt == 1) {
                // The receiver may still hold the failed exchange, so the second attempt starts on
                // a new connection.
                self->context_.connection->reset();
                self->transient(2);
                return;
            }
            const bool wantsPin = (answer != nullptr && answer->failure == ReceiverAnswer::Failure::None &&
                                   answer->response.status == 470) ||
                                  (failure != nullptr && failure->error == airplay::PairingError::Authentication);
            if (wantsPin) {
                self->context_.connection->reset();
                self->askForSecret(false);
                return;
            }
            // Exactly one of the two pointers is set here, as Done has returned above.
            self->fail(answer != nullptr ? sessionEndFrom(*answer) : sessionEndFrom(*failure));
        });
}

void ReceiverPairing::askForSecret(bool previousWasWrong)
{
    QPointer<ReceiverPairing> self(this);
    // Shared by both paths below: run at once when no PIN is shown, or after the receiver has
    // accepted the request to show one. Asking earlier would prompt for a PIN that is not on the
    // screen yet.
    const auto ask = [self, previousWasWrong] {
        if (!self) {
            return;
        }
        self->context_.askSecret(self->secretKind(), previousWasWrong, [self](std::optional<QString> secret) {
            if (!self || self->finished_) {
                return;
            }
            // No value means the person declined. An empty text is still an answer and goes on to
            // setUp(), where it is handled like other input.
            if (!secret) {
                self->fail({SessionEndReason::Cancelled});
                return;
            }
            self->setUp(*secret);
        });
    };
    // False for HapPassword and HapTransientElsePassword: the person knows a password already, so
    // the receiver has nothing to show.
    if (!showsPin()) {
        ask();
        return;
    }
    // The receiver shows a PIN (a new one after a wrong one) on this request.
    ReceiverRequest start;
    start.method = "POST";
    start.target = QByteArray(airplay::LegacyPairSetup::pinStartPath.data(),
                              static_cast<qsizetype>(airplay::LegacyPairSetup::pinStartPath.size()));
    start.headers = {currentUserAgentHeader, "Connection: keep-alive"};
    if (hap()) {
        start.headers.append("X-Apple-HKP: 3");
    }
    sendFramed(std::move(start), [self, ask, previousWasWrong](const ReceiverAnswer& answer) {
        if (!self || self->finished_) {
            return;
        }
        if (!answer.succeeded()) {
            // After a wrong PIN, an error status to the request for a new one is reported as
            // PinNotAccepted, which tells the person more than the bare status. A transport
            // failure keeps its own reason even then.
            self->fail(previousWasWrong && answer.failure == ReceiverAnswer::Failure::None
                           ? SessionEnd{SessionEndReason::PinNotAccepted}
                           : sessionEndFrom(answer));
            return;
        }
        ask();
    });
}

// Runs one full pairing with the typed secret, then verifies with the credentials it produced. A
// secret that is refused, by create() or by the receiver, leads back to askForSecret(true), so the
// two methods alternate until a pairing completes, the person declines or another failure ends it.
void ReceiverPairing::setUp(const QString& secret)
{
    std::string typed = utf8(secret);
    QPointer<ReceiverPairing> self(this);
    const auto wrongSecret = [self] {
        if (!self) {
            return;
        }
        // A fresh connection for the next attempt: the receiver keeps the
        // failed exchange's state on this one.
        self->context_.connection->reset();
        self->askForSecret(true);
    };

    if (!hap()) {
        std::optional<airplay::LegacyPairSetup> created = airplay::LegacyPairSetup::create(typed);
        // Wiped before `created` is checked, so the early return for an unusable secret leaves no
        // copy in `typed`.
        wipe(typed);
        if (!created) {
            wrongSecret();  // not a PIN at all
            return;
        }
        auto setup = std::make_shared<airplay::LegacyPairSetup>(std::move(*created));
        context_.connection->pin();
        run<airplay::LegacyPairSetup>(
            setup, setup->firstRequest(),
            poster({}),
            [self, wrongSecret](ExchangeResult<airplay::LegacyPairSetup> result) {
                if (!self) {
                    return;
                }
                if (auto* done = std::get_if<airplay::LegacyPairSetup::Done>(&result)) {
                    // Kept before verification, so a pairing the receiver has completed is not
                    // lost if the connection fails during the next step. It also has to precede
                    // the move of the credentials into verifyLegacy().
                    self->keep(done->credentials.serialize());
                    self->context_.connection->reset();
                    self->verifyLegacy(std::move(done->credentials));
                    return;
                }
                // Legacy refusals may come as an HTTP status or as a failure inside the exchange;
                // whyFailed() brings both to one form, so either kind of authentication failure
                // asks for the secret again.
                const auto why = whyFailed<airplay::LegacyPairSetup>(result);
                const auto* failure = std::get_if<airplay::PairingFailure>(&why);
                if (failure != nullptr && failure->error == airplay::PairingError::Authentication) {
                    wrongSecret();
                    return;
                }
                self->fail(failure != nullptr ? sessionEndFrom(*failure) : std::get<SessionEnd>(why));
            });
        return;
    }

    std::optional<airplay::HapPairSetup> created = secretKind() == SecretKind::Pin
                                                       ? airplay::HapPairSetup::createWithPin(typed)
                                                       : airplay::HapPairSetup::createWithPassword(typed);
    wipe(typed);
    if (!created) {
        wrongSecret();
        return;
    }
    auto setup = std::make_shared<airplay::HapPairSetup>(std::move(*created));
    context_.connection->pin();
    run<airplay::HapPairSetup>(
        setup, setup->firstRequest(),
        poster(setup->hkpHeader()),
        [self, wrongSecret](ExchangeResult<airplay::HapPairSetup> result) {
            if (!self) {
                return;
            }
            if (auto* done = std::get_if<airplay::HapPairSetup::Done>(&result)) {
                // Done is the same type for transient setup, which is used for its secret alone.
                // Here the credentials are the point, and without them there is nothing to keep or
                // verify.
                if (!done->credentials) {
                    self->fail({SessionEndReason::NotUnderstood});
                    return;
                }
                self->keep(done->credentials->serialize());
                // Verify on a new connection, as pairing and the session are
                // separate visits for the receivers' known clients.
                self->context_.connection->reset();
                self->verifyHap(std::move(*done->credentials));
                return;
            }
            // An error status ends the attempt on this path, whichever failure it stands for. Only
            // an authentication failure returned by the exchange itself asks for the secret again.
            if (auto* answer = std::get_if<ReceiverAnswer>(&result)) {
                self->fail(answer->failure == ReceiverAnswer::Failure::None
                               ? sessionEndFrom(airplay::pairingFailureFromStatus(answer->response.status))
                               : sessionEndFrom(*answer));
                return;
            }
            const auto& failure = std::get<airplay::PairingFailure>(result);
            if (failure.error == airplay::PairingError::Authentication) {
                wrongSecret();
                return;
            }
            self->fail(sessionEndFrom(failure));
        });
}

// Proves both sides to each other with the kept credentials, then turns on encryption with keys
// from the shared secret. On an authentication failure, what happens to the credentials depends on
// whether the receiver had proven itself by then.
void ReceiverPairing::verifyHap(airplay::HapCredentials credentials)
{
    std::optional<airplay::HapPairVerify> created = airplay::HapPairVerify::create(credentials);
    if (!created) {
        fail({SessionEndReason::Internal});
        return;
    }
    auto verify = std::make_shared<airplay::HapPairVerify>(std::move(*created));
    context_.connection->pin();
    QPointer<ReceiverPairing> self(this);
    run<airplay::HapPairVerify>(
        verify, verify->firstRequest(),
        poster("3"),
        [self, verify](ExchangeResult<airplay::HapPairVerify> result) {
            if (!self) {
                return;
            }
            if (auto* done = std::get_if<airplay::HapPairVerify::Done>(&result)) {
                std::optional<airplay::HapChannelKeys> keys = airplay::HapChannelKeys::control(done->sharedSecret.view());
                if (!keys || !self->context_.connection->startEncryption(*keys)) {
                    self->fail({SessionEndReason::Internal});
                    return;
                }
                self->succeed(Paired{std::move(done->sharedSecret)});
                return;
            }
            const auto why = whyFailed<airplay::HapPairVerify>(result);
            const auto* failure = std::get_if<airplay::PairingFailure>(&why);
            // Timeouts, closed connections and failures other than authentication say nothing
            // about the pairing, so they end the attempt and leave the credentials alone.
            if (failure == nullptr || failure->error != airplay::PairingError::Authentication) {
                self->fail(failure != nullptr ? sessionEndFrom(*failure) : std::get<SessionEnd>(why));
                return;
            }
            if (verify->receiverProven()) {
                self->forgetAndPairAgain();
                return;
            }
            // Refused before it proved anything: whoever this is, it has not
            // shown it is the receiver we paired with, let alone that the
            // pairing is gone.
            const auto* answer = std::get_if<ReceiverAnswer>(&result);
            // A 470 to the first request arrives as an answer and ends as Refused with 470. With
            // no such answer, the authentication failure came from the exchange's own check and
            // ends as BadSignature.
            self->fail(answer != nullptr ? SessionEnd{SessionEndReason::Refused, answer->response.status}
                                         : SessionEnd{SessionEndReason::BadSignature});
        });
}

void ReceiverPairing::verifyLegacy(airplay::LegacyCredentials credentials)
{
    std::optional<airplay::LegacyPairVerify> created = airplay::LegacyPairVerify::create(credentials);
    if (!created) {
        fail({SessionEndReason::Internal});
        return;
    }
    auto verify = std::make_shared<airplay::LegacyPairVerify>(std::move(*created));
    context_.connection->pin();
    QPointer<ReceiverPairing> self(this);
    run<airplay::LegacyPairVerify>(
        verify, verify->firstRequest(),
        poster({}),
        [self](ExchangeResult<airplay::LegacyPairVerify> result) {
            if (!self) {
                return;
            }
            if (std::holds_alternative<airplay::LegacyPairVerify::Done>(result)) {
                // No keys are derived and encryption is not started, so Paired carries an empty
                // secret.
                self->succeed(Paired{});
                return;
            }
            const auto why = whyFailed<airplay::LegacyPairVerify>(result);
            const auto* failure = std::get_if<airplay::PairingFailure>(&why);
            // Unlike verifyHap(), there is no proof to consult here, so an authentication failure
            // takes the cautious path whatever caused it. This also applies to credentials that
            // setUp() has only just kept.
            if (failure != nullptr && failure->error == airplay::PairingError::Authentication) {
                self->pairAgainKeepingCredentials();
                return;
            }
            self->fail(failure != nullptr ? sessionEndFrom(*failure) : std::get<SessionEnd>(why));
        });
}

// Goes straight to the PIN or password, even on the transient ways. The flag is false because it
// was the stored pairing that was refused, not something the person typed.
void ReceiverPairing::forgetAndPairAgain()
{
    context_.store->forget(context_.deviceId);
    context_.connection->reset();
    askForSecret(false);
}

void ReceiverPairing::pairAgainKeepingCredentials()
{
    // Whether this is the receiver we paired with, and whether it truly lost
    // us, cannot be told: a receiver that was reset and anything announcing
    // its id refuse alike. The PIN the receiver shows settles it; without
    // it nothing is lost.
    context_.connection->reset();
    // The old entry stays in the store while the person is asked; declining leaves it untouched,
    // and only keep() in a completed setUp() writes over it.
    askForSecret(false);
}

void ReceiverPairing::keep(const airplay::SecretBytes& serialized)
{
    // This copy holds the keys in plain form, so it is wiped as soon as the store's keep()
    // returns.
    QByteArray bytes = toQByteArray(serialized.view());
    context_.store->keep(context_.deviceId, context_.receiverName, bytes);
    wipe(bytes);
}

ReceiverPairing::Post ReceiverPairing::poster(std::string_view hkp)
{
    QPointer<ReceiverPairing> self(this);
    // The header value is copied into a string because the poster outlives this call and the view
    // may not stay valid between answers.
    return [self, hkp = std::string(hkp)](const airplay::PairingRequest& request, Reply reply) {
        if (self) {
            self->post(request, hkp, std::move(reply));
        }
    };
}

void ReceiverPairing::succeed(Paired paired)
{
    if (finished_) {
        return;
    }
    // Set before done_ runs, so that anything the callback sets off finds the pairing finished and
    // cannot report a second outcome.
    finished_ = true;
    done_(std::move(paired));
}

void ReceiverPairing::fail(SessionEnd end)
{
    // Several callbacks may still be pending when the pairing ends; the first outcome stands and
    // later ones are dropped.
    if (finished_) {
        return;
    }
    finished_ = true;
    done_(end);
}

}  // namespace desktop::airplay
