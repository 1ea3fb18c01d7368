#pragma once

// Which way in a receiver asks for, from what it announces: the DNS-SD TXT
// record (`features`/`ft`, `flags`/`sf`, `pw`, `acl`) and, when the record
// lacks the features or the flags, the answer to GET /info (`features`,
// `statusFlags`). Plain value; no I/O.
//
// The feature bits read: 0 or 49 (video from a URL, old and new API); 38 or
// 48 (the AirPlay 2 path, with HomeKit pairing); 43 or 48 (system or
// CoreUtils pairing, which offer transient pairing). The flags: 0x8 (a PIN
// every time), 0x200 (PIN pairing once), 0x80 (a password); `pw` 1 or true
// asks for a password too, and `acl` 1 takes no new pairings.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>


namespace desktop::airplay {

enum class PairingMethod {
    NoUrlPlayback,    // cannot play a URL: leave it out
    AccessControlled, // acl=1: takes no new pairings; leave it out unless already paired
    None,             // plain HTTP, no pairing
    Password,         // the receiver's password: HTTP Digest (legacy), or in the PIN's place (HomeKit)
    LegacyPin,        // /pair-pin-start, /pair-setup-pin, /pair-verify (LegacyPairSetup)
    HapTransient,     // HomeKit pair-setup without a PIN, then the encrypted channel
    HapPin,           // /pair-pin-start, HomeKit pair-setup with the PIN, pair-verify
};

class ReceiverAccess {
public:
    // TXT keys are compared case-insensitively.
    [[nodiscard]] static ReceiverAccess fromTxt(const std::map<std::string, std::string>& txt);

    // True when the record lacks the features or the flags, and GET /info
    // should be asked.
    bool needsInfo() const { return !features_ || !statusFlags_; }
    // Fills what the record lacked from GET /info's property list (binary or
    // XML). False when the body is no property list with a dictionary.
    [[nodiscard]] bool completeFromInfo(ByteView infoPlist);

    PairingMethod method() const;
    std::uint64_t features() const { return features_.value_or(0); }
    std::uint64_t statusFlags() const { return statusFlags_.value_or(0); }
    bool playsUrls() const;

private:
    std::optional<std::uint64_t> features_;
    std::optional<std::uint64_t> statusFlags_;
    bool passwordFlag_ = false;
    bool accessControl_ = false;
};

}  // namespace desktop::airplay
