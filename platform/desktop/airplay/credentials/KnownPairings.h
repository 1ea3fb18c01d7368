#pragma once

#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace desktop::airplay {

class CredentialStore;

// The process's pairing credentials: the desktop's Secret Service through
// CredentialStore (made on first use, so that a launch that never pairs never
// talks to it), and which receivers are known to hold some, so that the route
// picker can offer to forget them. Main thread only.
class KnownPairings final : public QObject, public PairingCredentialStore {
    Q_OBJECT

public:
    static KnownPairings& shared();

    void load(const QString& deviceId, Loaded done) override;
    void keep(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
              Done done = {}) override;
    void forget(const QString& deviceId, Done done = {}) override;

    // Whether credentials are known to be kept for `deviceId`.
    bool isPaired(const QString& deviceId) const { return paired_.contains(deviceId); }
    // Finds out, once per device, whether credentials are kept for it; the
    // credentials themselves are wiped at once.
    void probe(const QString& deviceId);

signals:
    void changed();

private:
    KnownPairings();
    CredentialStore& store();
    void note(const QString& deviceId, bool paired);

    std::unique_ptr<CredentialStore> store_;
    QSet<QString> paired_;
    QSet<QString> probed_;
};

}  // namespace desktop::airplay
