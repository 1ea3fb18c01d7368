#pragma once

// The passwords people typed for receivers, kept for the life of the process
// only: never written, logged or printed, held as SecretBytes (UTF-8) so that
// they are overwritten when dropped or replaced. Main thread only.
//
// A password belongs to the receiver it was typed for, and is offered to no
// other. Announcements are not signed: anything on the network can announce
// another receiver's `deviceid`, and its `pk` too, so neither tells the
// receiver apart from an impostor. What an impostor cannot copy and still get
// our requests is the address and port we connect to: announcing the real
// receiver's would bring our connection to the real receiver. So a password
// is kept under all four, and a receiver that announces the same id from
// another address or port, or with another key, is asked afresh. (The key is
// there for a different device that comes to hold the same address; it adds
// nothing against an impostor.) What this does not stop is a machine that
// takes over the receiver's address itself; such a machine also sees the
// receiver's plain HTTP, Digest answers included, so no keying of ours would.
// The price: the same receiver reached at a new address (a new lease, IPv6
// instead of IPv4) asks once more.
//
// A password refused by its receiver is forgotten; as it is kept for that
// receiver alone, no other receiver's refusal can drop it.

#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <QString>

#include <optional>

namespace desktop::airplay {

class ReceiverPasswords {
public:
    // Whom a password was typed for, as SessionRequest describes it.
    struct Receiver {
        QString deviceId;   // the announced `deviceid`; the instance name when there is none
        QString publicKey;  // the announced `pk`, lower-case; empty when there is none
        QString address;    // the numeric address connected to, in QHostAddress's canonical form
        quint16 port = 0;

        bool operator==(const Receiver&) const = default;
    };

    // A copy of the password kept for exactly this receiver.
    [[nodiscard]] static std::optional<airplay::SecretBytes> find(const Receiver& receiver);
    // Replaces what was kept for this receiver (the old bytes are wiped).
    static void remember(const Receiver& receiver, airplay::SecretBytes password);
    // After the receiver refused it: it is not offered again.
    static void forget(const Receiver& receiver);
};

}  // namespace desktop::airplay
