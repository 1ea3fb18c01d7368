#pragma once

// How one session speaks to its receiver. Every request goes through the
// session's control connection (ReceiverConnection), and a 401 with a Digest
// challenge, to any request, is answered on the way (DigestAuthenticator):
// from the new challenge with the password we have, or by asking the person,
// which holds every request challenged meanwhile until they answer. The
// password typed is kept for this receiver alone (ReceiverPasswords), and
// one kept from before is offered to its first challenge without asking; a
// refused one is forgotten.
//
// The person is asked through here for the pairing's PIN and password too:
// one question at a time, in the order asked, each one's answer given before
// the next is asked (secretRequested(), answer()).
//
// It also puts requests in their framing: the URL-video requests as HTTP/1.1
// in the user agent of the path, with the session's id and ours once the
// receiver is asked to play (X-Apple-Session-ID, X-Apple-Device-ID); RTSP/1.0
// requests with one counting CSeq for the whole session, across its
// connections, and the DACP headers.
//
// Main thread only; asynchronous. Replies run from the event loop, never
// inside send(), and never after end(); signals come from inside the calls
// that lead to them. Owned by the session, which outlives it.

#include "platform/desktop/airplay/channel/ReceiverConnection.h"
#include "platform/desktop/airplay/credentials/ReceiverPasswords.h"
#include "platform/desktop/airplay/protocol/RequestFraming.h"
#include "platform/desktop/airplay/session/DigestAuthenticator.h"
#include "platform/desktop/airplay/session/SecretKind.h"
#include "platform/desktop/airplay/session/SessionEnd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop::airplay {

class SessionTransport final : public QObject {
    Q_OBJECT

public:
    using Reply = std::function<void(const ReceiverAnswer&)>;
    // What the person typed; nothing when they declined.
    using Answer = std::function<void(std::optional<QString>)>;

    // `receiver` is whom a password typed here is for; `answerDeadline` the
    // deadline of every request sent without one of its own.
    SessionTransport(const QString& address, quint16 port, ReceiverPasswords::Receiver receiver,
                     int answerDeadline, QObject* parent = nullptr);

    // Takes up the password kept for this receiver, if any.
    void recallPassword();

    void send(ReceiverRequest request, Reply reply, std::optional<int> timeout = std::nullopt);
    // Ends the session on a transport failure (failed(), with what it stands
    // for); true when it did.
    bool endedBy(const ReceiverAnswer& answer);

    // A URL-video request, HTTP/1.1.
    ReceiverRequest httpRequest(const QByteArray& method, const QByteArray& target) const;
    // Puts `request` in `framing`: its protocol, and for RTSP the CSeq and
    // the DACP headers before its own.
    void frame(ReceiverRequest& request, Framing framing);
    // From now on the URL-video requests carry `sessionId` and our device id,
    // in the user agent of current receivers when `encrypted`.
    void startUrlSession(QByteArray sessionId, bool encrypted);
    const QByteArray& sessionId() const { return sessionId_; }

    // Asks the person now, or once the questions before are answered.
    void askSecret(SecretKind kind, bool previousWasWrong, Answer answer);
    // The person's answer to the question asked (secretRequested()).
    void answer(const QString& text);
    // A question is asked or waiting to be.
    bool asking() const { return !prompts_.empty(); }

    // From now on a password challenge ends the session (Stopped) rather
    // than asking the person.
    void beginStopping();
    // Drops every request, reply and question, and closes the connection.
    void end();

    ReceiverConnection& connection() { return connection_; }

signals:
    // The person is asked; answer() answers.
    void secretRequested(SecretKind kind, bool previousWasWrong);
    // The question asked was answered; its answer is taken next.
    void secretAnswered();
    // The session cannot go on: a transport failure (endedBy()), the person
    // declined a password, or a password was asked for while stopping.
    void failed(SessionEnd end);
    // The pinned connection ended (ReceiverConnection::closed()).
    void closed();

private:
    struct Attempt {
        ReceiverRequest request;
        int timeout = 0;
        Reply reply;
        int retries = 0;
        std::optional<std::string> nonce;
    };
    struct Prompt {
        SecretKind kind;
        bool previousWasWrong;
        Answer answer;
    };

    void transmit(std::shared_ptr<Attempt> attempt);
    void answered(const std::shared_ptr<Attempt>& attempt, const ReceiverAnswer& answer);
    void waitForPassword(std::shared_ptr<Attempt> attempt, bool previousWasWrong);

    ReceiverConnection connection_;
    ReceiverPasswords::Receiver receiver_;
    int answerDeadline_;
    DigestAuthenticator digest_;
    std::vector<std::shared_ptr<Attempt>> parked_;  // waiting for a password
    bool waitingForPassword_ = false;
    std::deque<Prompt> prompts_;

    QByteArray sessionId_;
    bool encrypted_ = false;
    QByteArray dacpId_;
    QByteArray activeRemote_;
    int sequence_ = 0;
    bool stopping_ = false;
    bool ended_ = false;
};

}  // namespace desktop::airplay
