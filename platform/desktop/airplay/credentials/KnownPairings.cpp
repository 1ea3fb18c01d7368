/*
 * Passes credential requests on to one store made on first use and keeps, beside it, the set of
 * devices believed to hold credentials. Loads and probes learn this from the store's answer, while
 * keep and forget record it at once, before the store has finished. All of them go through note(),
 * which signals only real changes.
 */
#include "platform/desktop/airplay/credentials/KnownPairings.h"

#include "platform/desktop/airplay/credentials/CredentialStore.h"
#include "platform/desktop/airplay/crypto/Wipe.h"

namespace desktop::airplay {

KnownPairings::KnownPairings() = default;

KnownPairings& KnownPairings::shared()
{
    // Lives to the end of the process, as the sessions that use it may.
    static KnownPairings* const instance = new KnownPairings;
    return *instance;
}

CredentialStore& KnownPairings::store()
{
    if (!store_) {
        store_ = std::make_unique<CredentialStore>();
    }
    return *store_;
}

void KnownPairings::load(const QString& deviceId, Loaded done)
{
    // Marked before the answer arrives, so that a probe in the meantime does not ask a second
    // time.
    probed_.insert(deviceId);
    store().load(deviceId, [this, deviceId, done = std::move(done)](std::optional<QByteArray> credentials) {
        note(deviceId, credentials.has_value());
        done(std::move(credentials));
    });
}

void KnownPairings::keep(const QString& deviceId, const QString& receiverName, const QByteArray& credentials, Done done)
{
    note(deviceId, true);
    store().keep(deviceId, receiverName, credentials, std::move(done));
}

void KnownPairings::forget(const QString& deviceId, Done done)
{
    note(deviceId, false);
    store().forget(deviceId, std::move(done));
}

void KnownPairings::probe(const QString& deviceId)
{
    if (deviceId.isEmpty() || probed_.contains(deviceId)) {
        return;
    }
    probed_.insert(deviceId);
    store().load(deviceId, [this, deviceId](std::optional<QByteArray> credentials) {
        if (credentials) {
            wipe(*credentials);
        }
        // Wiping leaves the optional engaged, so has_value() still tells whether credentials were
        // found.
        note(deviceId, credentials.has_value());
    });
}

void KnownPairings::note(const QString& deviceId, bool paired)
{
    const bool was = paired_.contains(deviceId);
    if (paired) {
        paired_.insert(deviceId);
    } else {
        paired_.remove(deviceId);
    }
    // Keeping new credentials for a device already paired thus emits nothing.
    if (was != paired) {
        emit changed();
    }
}

}  // namespace desktop::airplay
