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
//   place; stored credentials first), then the encrypted connection.
// The session is the hub of its parts, each in its own file:
// - SessionTransport: every request, HTTP Digest on the way, the questions
//   to the person (PIN, password), the framing of requests;
// - ReceiverPairing: the way in on receivers that ask for pairing;
// - LegacyPlaybackFlow or CurrentPlaybackFlow: getting the receiver to play
//   the address (/play on plain HTTP; or SETUP, the event connection, the
//   timing responder, /feedback, RECORD and /play on the encrypted
//   connection), and to stop;
// - RemotePlayback: GET /playback-info once a second into state(), and the
//   controls: pause() and resume() as /rate, seekTo() as /scrub, each read
//   back after.
// Here: the choice of the way in, the state and its phase, the stop's
// overall deadline, and the end. stop() sends POST /stop (legacy), or
// /rate?value=0, POST /stop and TEARDOWN (current receivers), then closes.
//
// Passwords: what the person types is kept for the process's life
// (ReceiverPasswords) and offered again only to the receiver it was typed
// for: the same announced id and key at the same address and port. Another
// receiver that announces the same id is asked afresh; a refused password is
// dropped. Pairing credentials go to the injected PairingCredentialStore,
// keyed by the device id: pair-verify, not the key, tells the receivers apart
// (see ReceiverPairing). Pairing framings a receiver answered in are kept for
// the process, by its id and where it is (RequestFraming).
// Nothing is printed or logged; PINs, passwords and keys are wiped once used.
//
// Ownership: the caller owns the session (create() gives it) and the store,
// which must outlive it; the session owns its parts. Main thread only.

#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/pairing/ReceiverAccess.h"
#include "platform/desktop/airplay/pairing/ReceiverPairing.h"
#include "platform/desktop/airplay/protocol/RequestFraming.h"
#include "platform/desktop/airplay/session/ReceiverSession.h"
#include "platform/desktop/airplay/session/SessionTimings.h"

#include <memory>
#include <optional>
#include <string>

namespace desktop::airplay {

class PlaybackFlow;
class RemotePlayback;
class SessionTransport;
struct SessionContext;

class AirPlaySession final : public ReceiverSession {
    Q_OBJECT

public:
    using Timings = SessionTimings;

    // Which path the session took (for the tests' eyes).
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
    void setRate(double rate) override;
    void seekTo(double seconds) override;
    void stop() override;

    Path path() const { return path_; }
    // The way in the receiver asked for, once known.
    std::optional<PairingMethod> method() const { return method_; }

private:
    AirPlaySession(SessionRequest request, PairingCredentialStore& store, Timings timings);

    SessionContext context();

    // The way in.
    void chooseWay();
    void pair(ReceiverPairing::Way way);
    void playLegacy();
    void playEncrypted(SecretBytes channelSecret);

    void askPerson(SecretKind kind, bool previousWasWrong);
    void receiverClosed();
    void setPhase(SessionPhase phase);
    void finish(SessionEnd end);

    SessionRequest request_;
    PairingCredentialStore& store_;
    Timings timings_;
    QString receiverKey_;  // device id, else name: the credentials' key
    ReceiverAccess access_;
    std::optional<PairingMethod> method_;
    Path path_ = Path::Undecided;

    SessionState state_;
    SessionPhase phaseBeforePrompt_ = SessionPhase::Connecting;
    bool started_ = false;
    bool playRequested_ = false;
    bool stopping_ = false;
    bool ended_ = false;

    std::string framingKey_;  // the receiver, for RequestFraming's memory
    RequestFraming pairingFraming_{Framing::Http};

    // Destroyed in this order's reverse: the flow and the pairing first, the
    // transport (and its connection) last.
    std::unique_ptr<SessionTransport> transport_;
    std::unique_ptr<RemotePlayback> playback_;
    std::unique_ptr<ReceiverPairing> pairing_;
    std::unique_ptr<PlaybackFlow> flow_;
};

}  // namespace desktop::airplay
