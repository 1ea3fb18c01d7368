#pragma once

// Where pairing credentials are kept between attempts: one opaque byte string
// per receiver, keyed by its device id. CredentialStore (the desktop's Secret
// Service) is the program's; tests pass a fake.
//
// Main thread only. Every call returns at once; its completion runs later on
// the same thread, never inside the call. A store that is destroyed drops the
// completions it still owes. The bytes handed over are the store's to keep
// and wipe; what load() gives is the caller's to wipe.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace desktop::airplay {

class PairingCredentialStore {
public:
    using Loaded = std::function<void(std::optional<QByteArray>)>;
    using Done = std::function<void()>;

    virtual ~PairingCredentialStore() = default;

    // Nothing when nothing is kept for `deviceId`, or it cannot be read.
    virtual void load(const QString& deviceId, Loaded done) = 0;
    // Replaces what is kept for `deviceId`; `receiverName` only labels it.
    virtual void keep(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
                      Done done = {}) = 0;
    // Asked for by the person (the route menu), or by pairing once the
    // receiver has proven itself and then refused us (ReceiverPairing); never
    // on the word of whatever announces `deviceId`.
    virtual void forget(const QString& deviceId, Done done = {}) = 0;
};

}  // namespace desktop::airplay
