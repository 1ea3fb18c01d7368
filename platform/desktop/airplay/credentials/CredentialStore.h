#pragma once

#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace desktop::airplay {

class SecretServiceWorker;

// The pairing credentials of AirPlay receivers, one opaque byte string per
// receiver (keyed by its device id), kept in the desktop's Secret Service
// (GNOME Keyring, KWallet, ...) under a schema of our own, which every
// lookup and forget matches (`xdg:schema`): items that other applications
// keep in the same keyring are never read or deleted, whatever attributes
// they carry.
//
// Where there is no Secret Service (no session bus, no provider on it, a
// locked collection that cannot be unlocked without a prompt, or no answer in
// time), the credentials live in this process's memory instead, silently,
// until it ends. The session bus is never started: without
// DBUS_SESSION_BUS_ADDRESS and without $XDG_RUNTIME_DIR/bus it is not touched
// at all, and a provider that is not running is not activated.
//
// Threading: create, use and destroy on one thread with a Qt event loop (the
// GUI thread). Every call returns at once; the Secret Service is spoken to on
// a worker thread of the store's own (SecretServiceWorker), one operation
// after the other, in the order they were asked. Each completion runs later on the store's thread,
// unless the store has been destroyed by then (then it never runs). An
// operation that has no answer within the deadline gives up and uses memory.
// The destructor cancels what is in flight and waits for the worker, which
// cancellation makes prompt.
//
// Secrets are never printed, logged or written anywhere by us; the copy kept
// in memory (MemoryCredentials) is overwritten with zeros when it is dropped.
class CredentialStore final : public QObject, public PairingCredentialStore {
    Q_OBJECT

public:
    enum class Where { SecretService, Memory };

    using Stored = std::function<void(Where)>;
    using Loaded = std::function<void(std::optional<QByteArray>)>;
    using Forgotten = std::function<void()>;

    static constexpr std::chrono::milliseconds defaultDeadline{5000};

    explicit CredentialStore(QObject* parent = nullptr);
    explicit CredentialStore(std::chrono::milliseconds deadline, QObject* parent = nullptr);
    ~CredentialStore() override;

    // `receiverName` only makes the keyring entry's label readable
    // ("AirPlay pairing with Living Room"). Replaces what was stored for
    // `deviceId`; `done` tells where the credentials went.
    void store(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
               Stored done = {});
    // Nothing when nothing is stored for `deviceId`, or it cannot be read.
    void load(const QString& deviceId, Loaded done) override;
    // Drops what is stored for `deviceId`, in the Secret Service and in memory.
    void forget(const QString& deviceId, Forgotten done = {}) override;
    // store(), for those who need not know where the credentials went.
    void keep(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
              Done done = {}) override;

    // The schema name under which entries are kept.
    static const char* schemaName();
    // Whether the session bus may be touched: its address is set, or the
    // conventional per-user socket exists. Never autolaunched otherwise.
    static bool sessionBusReachable();

private:
    std::unique_ptr<SecretServiceWorker> worker_;
};

}  // namespace desktop::airplay
