#pragma once

// HomeKit pair-setup with an AirPlay receiver, as a state machine with no I/O:
// firstRequest() is M1; feed each answer body to next(), which gives the next
// request, the outcome, or the failure.
//
//   auto setup = HapPairSetup::createWithPin(pin);      // after POST /pair-pin-start
//   PairingRequest request = setup->firstRequest();
//   for (;;) {
//       body = post(request);                           // "X-Apple-HKP: 3"
//       auto step = setup->next(body);
//       if (auto* next = std::get_if<PairingRequest>(&step)) { request = *next; continue; }
//       ...  // HapPairSetup::Done or PairingFailure
//   }
//
// Transient pairing (no PIN: "X-Apple-HKP: 4") ends after M4 with the SRP
// session key, from which the channel keys derive (HapChannelKeys). PIN
// pairing goes on to M5/M6, exchanges long-term Ed25519 keys, checks the
// receiver's signature, and ends with credentials for pair-verify.
//
// After a failure or the outcome, next() answers Malformed. Secrets (PIN, SRP
// values, session key) are wiped on destruction. Movable, not copyable; one
// thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/pairing/HapCredentials.h"
#include "platform/desktop/airplay/pairing/PairingFailure.h"
#include "platform/desktop/airplay/pairing/PairingRequest.h"
#include "platform/desktop/airplay/protocol/Tlv8.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/crypto/SrpClient.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>


namespace desktop::airplay {

class HapPairSetup {
public:
    struct Done {
        // PIN pairing: what to keep for pair-verify.
        std::optional<HapCredentials> credentials;
        // Transient pairing: the secret the channel keys derive from.
        SecretBytes transientSecret;
    };
    using Step = std::variant<PairingRequest, Done, PairingFailure>;

    static constexpr std::string_view path = "/pair-setup";
    // The password of transient pairing.
    static constexpr std::string_view transientPin = "3939";

    [[nodiscard]] static std::optional<HapPairSetup> createTransient();
    // A fresh Ed25519 key and a random identifier (a UUID) for us.
    [[nodiscard]] static std::optional<HapPairSetup> createWithPin(std::string_view pin);
    // Our identity given, e.g. to keep one across receivers.
    [[nodiscard]] static std::optional<HapPairSetup> createWithPin(std::string_view pin, Ed25519Key ourKey,
                                                                   std::string_view ourId);
    // Pairing with a receiver's password in the PIN's place: any text of 1 to
    // 64 bytes (UTF-8), as typed; otherwise as createWithPin().
    [[nodiscard]] static std::optional<HapPairSetup> createWithPassword(std::string_view password);

    // The X-Apple-HKP header's value.
    std::string_view hkpHeader() const { return transient_ ? "4" : "3"; }

    const PairingRequest& firstRequest() const { return firstRequest_; }
    [[nodiscard]] Step next(ByteView answerBody);

private:
    enum class Stage { AwaitingM2, AwaitingM4, AwaitingM6, Finished };

    HapPairSetup(bool transient, SrpClient srp, std::optional<Ed25519Key> ourKey, std::string_view ourId);

    Step fail(PairingError error);
    Step answerM2(const Tlv8& answer);
    Step answerM4(const Tlv8& answer);
    Step answerM6(const Tlv8& answer);

    bool transient_;
    Stage stage_ = Stage::AwaitingM2;
    SrpClient srp_;
    std::optional<Ed25519Key> ourKey_;
    Bytes ourId_;
    SecretBytes encryptionKey_;
    PairingRequest firstRequest_;
};

}  // namespace desktop::airplay
