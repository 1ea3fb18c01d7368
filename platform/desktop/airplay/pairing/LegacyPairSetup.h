#pragma once

// PIN pairing with older receivers (the legacy path), as a state machine with
// no I/O, following the one client known to work with them:
//
// 1. POST /pair-pin-start (empty; the integrator's), the receiver shows a PIN.
// 2. POST /pair-setup-pin {method: "pin", user: our id in hex} → {pk, salt}
// 3. POST /pair-setup-pin {pk: A, proof: M1} → {proof: M2}, checked when given
// 4. POST /pair-setup-pin {epk, authTag}: our Ed25519 public key under
//    AES-128-GCM with key SHA-512("Pair-Setup-AES-Key" ‖ K)[0..16] and IV
//    SHA-512("Pair-Setup-AES-IV" ‖ K)[0..16] with its last byte plus one.
//
// Bodies are binary property lists. SRP is the 2048-bit group with SHA-1
// (SrpClient::Variant::Legacy). An HTTP status other than 2xx ends the
// exchange; the caller tells what it stands for (pairingFailureFromStatus).
// Movable, not copyable; one thread at a time; secrets wiped on destruction.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/pairing/LegacyCredentials.h"
#include "platform/desktop/airplay/pairing/PairingFailure.h"
#include "platform/desktop/airplay/pairing/PairingRequest.h"
#include "platform/desktop/airplay/crypto/SrpClient.h"

#include <optional>
#include <string_view>
#include <variant>


namespace desktop::airplay {

class LegacyPairSetup {
public:
    struct Done {
        LegacyCredentials credentials;
    };
    using Step = std::variant<PairingRequest, Done, PairingFailure>;

    static constexpr std::string_view path = "/pair-setup-pin";
    static constexpr std::string_view pinStartPath = "/pair-pin-start";

    [[nodiscard]] static std::optional<LegacyPairSetup> create(std::string_view pin);
    [[nodiscard]] static std::optional<LegacyPairSetup> create(std::string_view pin, LegacyCredentials identity);

    const PairingRequest& firstRequest() const { return firstRequest_; }
    [[nodiscard]] Step next(ByteView answerBody);

private:
    enum class Stage { AwaitingChallenge, AwaitingProof, AwaitingConfirmation, Finished };

    LegacyPairSetup(LegacyCredentials credentials, SrpClient srp);
    Step fail(PairingError error);

    LegacyCredentials credentials_;
    SrpClient srp_;
    Stage stage_ = Stage::AwaitingChallenge;
    PairingRequest firstRequest_;
};

}  // namespace desktop::airplay
