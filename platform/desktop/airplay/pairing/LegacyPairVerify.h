#pragma once

// Pair-verify on the legacy path, as a state machine with no I/O, following
// the one client known to work with older receivers:
//
// 1. POST /pair-verify 01 00 00 00 ‖ our X25519 key ‖ our Ed25519 key
//    → the receiver's X25519 key (32 bytes) ‖ its encrypted data
// 2. POST /pair-verify 00 00 00 00 ‖ AES-128-CTR(our signature over our X25519
//    key ‖ its key), key and IV from SHA-512("Pair-Verify-AES-Key"/"-IV" ‖
//    shared secret), the keystream first run over the receiver's data
//    → 200, and the connection stays unencrypted.
//
// The receiver's own data is not checked: legacy pairing gives us no key of
// its to check it against. So nothing in this exchange shows which receiver
// answered, and its refusal is no evidence that the pairing is gone: the
// caller keeps the credentials (see ReceiverPairing). Movable, not copyable;
// one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/pairing/LegacyCredentials.h"
#include "platform/desktop/airplay/pairing/PairingFailure.h"
#include "platform/desktop/airplay/pairing/PairingRequest.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <optional>
#include <string_view>
#include <variant>


namespace desktop::airplay {

class LegacyPairVerify {
public:
    struct Done {};
    using Step = std::variant<PairingRequest, Done, PairingFailure>;

    static constexpr std::string_view path = "/pair-verify";

    [[nodiscard]] static std::optional<LegacyPairVerify> create(const LegacyCredentials& credentials);

    const PairingRequest& firstRequest() const { return firstRequest_; }
    [[nodiscard]] Step next(ByteView answerBody);

private:
    enum class Stage { AwaitingKey, AwaitingConfirmation, Finished };

    LegacyPairVerify(Ed25519Key signingKey, X25519Key exchangeKey);

    Ed25519Key signingKey_;
    X25519Key exchangeKey_;
    Stage stage_ = Stage::AwaitingKey;
    PairingRequest firstRequest_;
};

}  // namespace desktop::airplay
