#pragma once

// Getting into a receiver that asks for pairing, over the session's control
// connection: stored credentials first (pair-verify), else pairing, asking
// the person for the PIN or password when the way needs one.
//
// - HapTransient: transient pair-setup (M1-M4, "X-Apple-HKP: 4"); when the
//   receiver refuses it (470 to M1, or an authentication error twice), PIN
//   pairing.
// - HapTransientElsePassword: the same, with the receiver's password in the
//   PIN's place when transient pairing is refused (receivers that announce a
//   password).
// - HapPin: POST /pair-pin-start (the receiver shows a PIN), then HomeKit PIN
//   pair-setup (M1-M6), the credentials kept, then pair-verify on a new
//   connection.
// - HapPassword: as HapPin, without /pair-pin-start, with the password.
// - LegacyPin: /pair-pin-start, /pair-setup-pin, the credentials kept, then
//   /pair-verify; the connection stays in the clear.
//
// Stored credentials are forgotten here only when the receiver proved itself
// and then refused us: in HomeKit pair-verify its M2 was signed by the
// long-term key kept for it, and its answer to M3 is an authentication error
// (or 401/403/470). It no longer knows us (it was reset, or the pairing was
// removed on its side), so the credentials go and pairing starts again with
// a PIN (or the password), as the person expects. Otherwise nothing a
// receiver says deletes them, since anything can announce another
// receiver's id and claim to be it:
// - a refusal before that proof (an error instead of M2, 401/403/470 to M1)
//   or a bad signature keeps them and ends the attempt, as a refusing
//   receiver does (BadSignature, or Refused with the status);
// - legacy pair-verify proves nothing about the receiver, so its refusal
//   keeps them and falls back to legacy PIN pairing, whose new credentials
//   replace the old only once it completes;
// - credentials that cannot be read, or are of the other way's kind, are
//   left as they are, and the way pairs without them.
// The person can always forget a pairing from the route menu.
//
// A wrong PIN or password asks again, saying so, for as long as the person
// answers; back-off, max peers, max tries, busy, unavailable and a bad
// signature end it.
//
// Every pairing request goes in the framing the receiver takes (see
// RequestFraming, handed in by the session): a 404 or no answer to the first
// request in the first framing sends it once more in the other, on a new
// connection, since a receiver may decide what a connection is by the first
// request it reads on it.
//
// On success the connection is pinned (and encrypted on the HomeKit ways);
// Paired carries the secret the event connection's keys derive from (empty
// on the legacy way). Secrets (PIN, password, keys) are wiped when done and
// never leave this process except as credentials to the store.
//
// Main thread only; asynchronous. Owned by the session, which keeps what it
// hands in (the connection, the framing, the functions of Context) alive for
// as long as the pairing lives; the store outlives the session. Completions
// that come after the pairing is destroyed do nothing.

#include "platform/desktop/airplay/channel/ReceiverConnection.h"
#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/pairing/HapCredentials.h"
#include "platform/desktop/airplay/pairing/LegacyCredentials.h"
#include "platform/desktop/airplay/pairing/PairingRequest.h"
#include "platform/desktop/airplay/protocol/RequestFraming.h"
#include "platform/desktop/airplay/session/SecretKind.h"
#include "platform/desktop/airplay/session/SessionEnd.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace desktop::airplay {

class ReceiverPairing final : public QObject {
    Q_OBJECT

public:
    enum class Way { HapTransient, HapTransientElsePassword, HapPin, HapPassword, LegacyPin };

    struct Paired {
        airplay::SecretBytes channelSecret;
    };
    using Outcome = std::variant<Paired, SessionEnd>;
    using Done = std::function<void(Outcome)>;

    using Reply = std::function<void(const ReceiverAnswer&)>;
    // Posts one request of a pairing exchange; `Reply` gets the answer.
    using Post = std::function<void(const airplay::PairingRequest&, Reply)>;
    // Sends one request on the control connection (the session's, which
    // answers HTTP Digest challenges on the way).
    using Send = std::function<void(ReceiverRequest, Reply)>;
    // What the person typed; nothing when they declined.
    using Answer = std::function<void(std::optional<QString>)>;
    using AskSecret = std::function<void(SecretKind, bool previousWasWrong, Answer)>;
    // Puts a request in a framing: its protocol, and for RTSP the session's
    // CSeq (counting) and identification headers.
    using Frame = std::function<void(ReceiverRequest&, airplay::Framing)>;

    struct Context {
        QString deviceId;      // the credentials' key
        QString receiverName;  // labels them
        PairingCredentialStore* store = nullptr;
        ReceiverConnection* connection = nullptr;
        airplay::RequestFraming* framing = nullptr;  // the session's, for pairing
        Send send;
        Frame frame;
        AskSecret askSecret;
    };

    ReceiverPairing(Way way, Context context, QObject* parent = nullptr);

    // `done` runs once, from the event loop.
    void start(Done done);

private:
    bool hap() const { return way_ != Way::LegacyPin; }
    SecretKind secretKind() const;
    bool showsPin() const { return way_ == Way::HapTransient || way_ == Way::HapPin || way_ == Way::LegacyPin; }

    void loaded(std::optional<QByteArray> stored);
    void pairWithoutCredentials();
    // `attempt` 1, then 2 after an authentication failure: the two sides'
    // SRP may hash a number with a leading zero byte differently (about one
    // exchange in 256), which new numbers almost always avoid.
    void transient(int attempt = 1);
    // The way that asks the person: /pair-pin-start first where it shows one.
    void askForSecret(bool previousWasWrong);
    void setUp(const QString& secret);
    void verifyHap(airplay::HapCredentials credentials);
    void verifyLegacy(airplay::LegacyCredentials credentials);
    // The receiver proved itself and refused us: the credentials are dead.
    void forgetAndPairAgain();
    // Refused by a receiver that cannot prove itself (legacy): pair afresh;
    // the credentials stay until a new pairing replaces them.
    void pairAgainKeepingCredentials();
    void keep(const airplay::SecretBytes& serialized);

    void post(const airplay::PairingRequest& request, std::string_view hkp, Reply reply);
    // Sends a pairing request in the receiver's framing, falling back once.
    void sendFramed(ReceiverRequest request, Reply reply);
    // What an exchange posts its requests through: post(), while this lives.
    Post poster(std::string_view hkp);
    void succeed(Paired paired);
    void fail(SessionEnd end);

    Way way_;
    Context context_;
    Done done_;
    bool finished_ = false;
};

}  // namespace desktop::airplay
