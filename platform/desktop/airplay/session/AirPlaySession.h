#pragma once

// One attempt to play one address on one AirPlay receiver, from "play this
// https address from this position on receiver R" to the receiver playing it,
// and then driving it. The router uses it through ReceiverSession (see there
// for the contract every session keeps); this is the real one.
//
// The way in comes from the receiver's TXT record, completed by GET /info
// where the record lacks the features or flags (ReceiverAccess):
// - plain HTTP (legacy receivers), with HTTP Digest whenever a receiver
//   answers 401, whatever its record says;
// - legacy PIN pairing, then the same HTTP on the verified connection;
// - HomeKit pairing (transient, PIN, or the receiver's password in the PIN's
//   place; stored credentials first), then the encrypted connection: RTSP
//   SETUP, the event connection, the timing responder, POST /feedback every
//   2 s, RECORD, POST /play, PUT /setProperty?actionAtItemEnd, /rate.
// Either way GET /playback-info once a second turns into state(); a duration
// means the media plays, an "error" dictionary that it failed.
//
// Framing: the URL-video requests (/play, /rate, /scrub, /playback-info,
// /stop) are HTTP/1.1 with X-Apple-Session-ID on every receiver; pairing
// goes in the framing the receiver takes, and SETUP, RECORD, /feedback and
// TEARDOWN as RTSP/1.0 unless SETUP is refused there (RequestFraming: one
// fallback, never more). RTSP requests carry one counting CSeq per session.
// Every /play carries the session's UUID in its body too.
//
// Controls: pause()/resume() are POST /rate?value=0/1, seekTo() POST
// /scrub?position=; on the encrypted path they go on the encrypted
// connection. state() shows what was asked at once, and after every control,
// accepted or refused, GET /playback-info reads back what the receiver does,
// which then is what state() says. A receiver that starts playing on a scrub
// while the person had paused is paused again, once per scrub. stop() sends
// POST /stop (legacy), or /rate?value=0, POST /stop and TEARDOWN (current
// receivers), then closes.
//
// Passwords: what the person types is kept for the process's life
// (ReceiverPasswords) and offered again only to the receiver it was typed
// for: the same announced id and key at the same address and port. Another
// receiver that announces the same id is asked afresh; a refused password is
// dropped. Pairing credentials go to the injected PairingCredentialStore,
// keyed by the device id: pair-verify, not the key, tells the receivers apart
// (see ReceiverPairing).
// Nothing is printed or logged; PINs, passwords and keys are wiped once used.
//
// Ownership: the caller owns the session (create() gives it) and the store,
// which must outlive it. Main thread only.

#include "platform/desktop/airplay/session/DigestAuthenticator.h"
#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"
#include "platform/desktop/airplay/pairing/ReceiverAccess.h"
#include "platform/desktop/airplay/channel/ReceiverConnection.h"
#include "platform/desktop/airplay/pairing/ReceiverPairing.h"
#include "platform/desktop/airplay/credentials/ReceiverPasswords.h"
#include "platform/desktop/airplay/session/ReceiverSession.h"
#include "platform/desktop/airplay/protocol/RequestFraming.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace desktop::airplay {

class EventChannel;
class TimingResponder;

class AirPlaySession final : public ReceiverSession {
    Q_OBJECT

public:
    // Every wait the session makes, in milliseconds (and counts).
    struct Timings {
        int answerDeadline = 5000;    // for each request; then NoAnswer
        int pollInterval = 1000;      // GET /playback-info
        int feedbackInterval = 2000;  // POST /feedback (current receivers)
        int playAttempts = 3;         // POST /play answered 500 is tried again...
        int playRetryDelay = 1000;    // ...this long after
        int startDeadline = 30000;    // from /play accepted to a reported duration
        int stopDeadline = 1500;      // for each request stop() sends
        int pollsAfterMedia = 5;      // answers without media before EndedOnReceiver
        int refusedPolls = 5;         // /playback-info refusals in a row before Refused
    };

    // Which path the session took (for the caller's and the tests' eyes).
    enum class Path { Undecided, Legacy, LegacyPaired, Encrypted };

    // Nothing when the request cannot be tried: no numeric address, no port,
    // or a media address that is not http(s).
    [[nodiscard]] static std::unique_ptr<AirPlaySession> create(SessionRequest request, PairingCredentialStore& store,
                                                                Timings timings);
    [[nodiscard]] static std::unique_ptr<AirPlaySession> create(SessionRequest request, PairingCredentialStore& store);
    ~AirPlaySession() override;

    void start() override;
    SessionState state() const override { return state_; }

    void submitPin(const QString& pin) override;
    void submitPassword(const QString& password) override;
    void cancel() override;

    void pause() override;
    void resume() override;
    void seekTo(double seconds) override;
    void stop() override;

    Path path() const { return path_; }
    // The way in the receiver asked for, once known.
    std::optional<airplay::PairingMethod> method() const { return method_; }

private:
    using Reply = std::function<void(const ReceiverAnswer&)>;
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
        ReceiverPairing::Answer answer;
    };

    AirPlaySession(SessionRequest request, PairingCredentialStore& store, Timings timings);

    // Requests, with HTTP Digest answered on the way.
    void send(ReceiverRequest request, Reply reply, std::optional<int> timeout = std::nullopt);
    void transmit(std::shared_ptr<Attempt> attempt);
    void answered(const std::shared_ptr<Attempt>& attempt, const ReceiverAnswer& answer);
    void waitForPassword(std::shared_ptr<Attempt> attempt, bool previousWasWrong);
    // A URL-video request: HTTP/1.1, the session's headers once it has an id.
    ReceiverRequest httpRequest(const QByteArray& method, const QByteArray& target) const;
    // SETUP, RECORD, /feedback, TEARDOWN: in controlFraming_'s framing.
    ReceiverRequest controlRequest(const QByteArray& method, const QByteArray& target);
    void frame(ReceiverRequest& request, airplay::Framing framing);
    // Ends the session on a transport failure; true when it did.
    bool endedBy(const ReceiverAnswer& answer);

    // Asking the person.
    void askSecret(SecretKind kind, bool previousWasWrong, ReceiverPairing::Answer answer);
    void answerPrompt(const QString& text);

    // The way in.
    void chooseWay();
    void pair(ReceiverPairing::Way way);

    // Current receivers.
    void setUpSession(airplay::SecretBytes secret);
    void sendSetup(const QByteArray& body);
    void openEvents(quint16 port);
    void record();
    void playEncrypted(int attempt);
    void afterPlayEncrypted();
    void sendFeedback();

    // Legacy receivers.
    void playLegacy();

    // Both.
    void startPolling();
    void poll();
    // `current`: no control was sent since the answer was asked for.
    void takePlaybackInfo(const ReceiverAnswer& answer, bool current);
    // GET /playback-info now, or as soon as the one on its way is answered.
    void readBack();
    // `asked` runs when the request goes out, `accepted` when the receiver
    // takes it; either way the receiver's state is read back after.
    void control(SessionControl which, ReceiverRequest request, const std::function<void()>& asked,
                 std::function<void()> accepted = {});
    void stopCurrentReceiver(int step);
    void receiverClosed();
    void setPhase(SessionPhase phase);
    void finish(SessionEnd end);

    SessionRequest request_;
    PairingCredentialStore& store_;
    Timings timings_;
    QString deviceId_;
    QString receiverKey_;  // device id, else name: the credentials' key
    ReceiverPasswords::Receiver passwordReceiver_;  // whom a password typed here is for
    airplay::ReceiverAccess access_;
    std::optional<airplay::PairingMethod> method_;
    Path path_ = Path::Undecided;

    std::unique_ptr<ReceiverConnection> connection_;
    std::unique_ptr<ReceiverPairing> pairing_;
    std::unique_ptr<EventChannel> events_;
    std::unique_ptr<TimingResponder> timing_;
    DigestAuthenticator digest_;
    airplay::SecretBytes channelSecret_;

    SessionState state_;
    SessionPhase phaseBeforePrompt_ = SessionPhase::Connecting;
    bool started_ = false;
    bool playRequested_ = false;
    bool stopping_ = false;
    bool ended_ = false;

    QByteArray sessionId_;
    QByteArray dacpId_;
    QByteArray activeRemote_;
    QByteArray rtspTarget_;
    int sequence_ = 0;
    std::string framingKey_;  // the receiver, for RequestFraming's memory
    airplay::RequestFraming pairingFraming_{airplay::Framing::Http};
    airplay::RequestFraming controlFraming_{airplay::Framing::Rtsp};

    QTimer pollTimer_;
    QTimer feedbackTimer_;
    QTimer startDeadline_;
    bool pollInFlight_ = false;
    bool feedbackInFlight_ = false;
    int pollsWithoutMedia_ = 0;
    int refusedPolls_ = 0;
    int controlsSent_ = 0;
    bool readBackWanted_ = false;
    bool wantsPaused_ = false;  // what the person last asked for
    bool pauseAgainAfterScrub_ = false;

    std::deque<Prompt> prompts_;
    std::vector<std::shared_ptr<Attempt>> parked_;  // waiting for a password
    bool waitingForPassword_ = false;
};

}  // namespace desktop::airplay
