#pragma once

// HomeKit pair-verify with a receiver we paired with before, as a state
// machine with no I/O (see HapPairSetup for the loop): M1 carries a fresh
// X25519 key; the receiver's M2 must be signed by the long-term key stored in
// the credentials and name the same receiver; M3 carries our signature; M4
// ends it with the shared secret, from which the channel keys derive
// (HapChannelKeys). The M4 answer itself is still in the clear; encryption
// starts with the next request. "X-Apple-HKP: 3".
//
// Which refusals come from the receiver we paired with: M2 is the receiver's
// proof, and it comes before the receiver learns who we are (our id is in
// M3). So a refusal in answer to M1 (an error instead of M2, or 401/403/470)
// may come from anything that announces the receiver's id, while a refusal
// in answer to M3 follows the receiver's proof in the same exchange: it is
// the paired receiver saying it no longer knows us. receiverProven() tells
// the two apart. (That answer is in the clear, as HAP has it: something that
// relays M1 and M2 between us and the real receiver could still put a
// refusal of its own in M4's place.)
//
// After a failure or the outcome, next() answers Malformed. The ephemeral key
// and the shared secret are wiped on destruction. Movable, not copyable; one
// thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/pairing/HapCredentials.h"
#include "platform/desktop/airplay/pairing/PairingFailure.h"
#include "platform/desktop/airplay/pairing/PairingRequest.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <optional>
#include <string_view>
#include <variant>


namespace desktop::airplay {

class HapPairVerify {
public:
    struct Done {
        SecretBytes sharedSecret;
    };
    using Step = std::variant<PairingRequest, Done, PairingFailure>;

    static constexpr std::string_view path = "/pair-verify";

    [[nodiscard]] static std::optional<HapPairVerify> create(const HapCredentials& credentials);
    // The ephemeral key given (for known-answer tests).
    [[nodiscard]] static std::optional<HapPairVerify> create(const HapCredentials& credentials, X25519Key ephemeral);

    const PairingRequest& firstRequest() const { return firstRequest_; }
    [[nodiscard]] Step next(ByteView answerBody);

    // Whether the receiver's M2 named the paired receiver and was signed by
    // the long-term key kept for it; from then on, for the rest of the
    // exchange, whatever the outcome.
    bool receiverProven() const { return receiverProven_; }

private:
    enum class Stage { AwaitingM2, AwaitingM4, Finished };

    HapPairVerify(HapCredentials credentials, X25519Key ephemeral);

    Step fail(PairingError error);
    Step answerM2(const Tlv8& answer);

    HapCredentials credentials_;
    X25519Key ephemeral_;
    Stage stage_ = Stage::AwaitingM2;
    bool receiverProven_ = false;
    SecretBytes sharedSecret_;
    PairingRequest firstRequest_;
};

}  // namespace desktop::airplay
