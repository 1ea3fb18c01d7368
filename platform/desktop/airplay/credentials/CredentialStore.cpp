// GLib's headers name struct members `signals`, which Qt defines as a macro:
// they come first.
#include "platform/desktop/airplay/credentials/SecretServiceWorker.h"

#include "platform/desktop/airplay/credentials/CredentialStore.h"

#include "platform/desktop/airplay/credentials/MemoryCredentials.h"
#include "platform/desktop/process/SessionBus.h"

#include <QMetaObject>

#include <utility>

namespace desktop::airplay {

CredentialStore::CredentialStore(QObject* parent)
    : CredentialStore(defaultDeadline, parent)
{
}

CredentialStore::CredentialStore(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , worker_(std::make_unique<SecretServiceWorker>(deadline))
{
}

// The worker goes first: no completion is posted to a store that is gone.
CredentialStore::~CredentialStore() { worker_.reset(); }

const char* CredentialStore::schemaName() { return SecretServiceWorker::schema()->name; }

bool CredentialStore::sessionBusReachable()
{
    return desktop::sessionBusReachable();
}

// Posts the job and returns. The outcome takes two hops: the worker calls job.done, which only
// queues the rest on this object's thread. As this object is the context of that call, Qt discards
// it if the store is destroyed first.
void CredentialStore::store(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
                            Stored done)
{
    // An empty name falls back to the device id, so the label still tells entries apart.
    const QString label = QStringLiteral("AirPlay pairing with %1").arg(receiverName.isEmpty() ? deviceId : receiverName);
    // The bus check is made here, on the caller's side, and its answer travels with the job.
    SecretServiceWorker::Job job{SecretServiceWorker::Operation::Store, sessionBusReachable(), deviceId.toStdString(), label.toStdString(), credentials, {}};
    job.done = [this, deviceId, credentials, done = std::move(done)](SecretServiceWorker::Result result) {
        QMetaObject::invokeMethod(
            this,
            [deviceId, credentials, done, reached = result.reached] {
                // A copy left in memory by an earlier store that did not reach the service must
                // go: load() prefers memory and would return it over the newer one just saved.
                if (reached) {
                    MemoryCredentials::shared().drop(deviceId);
                } else {
                    // The credentials were captured for this case: load() finds them here until
                    // the process ends.
                    MemoryCredentials::shared().put(deviceId, credentials);
                }
                if (done) {
                    done(reached ? Where::SecretService : Where::Memory);
                }
            },
            Qt::QueuedConnection);
    };
    worker_->post(std::move(job));
}

// The worker is asked even when memory holds a copy. Memory is looked at only in the queued
// completion, by which time stores asked earlier have had their turn to put theirs there.
void CredentialStore::load(const QString& deviceId, Loaded done)
{
    SecretServiceWorker::Job job{SecretServiceWorker::Operation::Load, sessionBusReachable(), deviceId.toStdString(), {}, {}, {}};
    job.done = [this, deviceId, done = std::move(done)](SecretServiceWorker::Result result) {
        // Mutable, so that the value can be moved on to `done` rather than copied.
        QMetaObject::invokeMethod(
            this,
            [deviceId, done, value = std::move(result.value)]() mutable {
                // What could not be persisted in this process comes first: it
                // is newer than anything the Secret Service holds.
                if (auto inMemory = MemoryCredentials::shared().get(deviceId)) {
                    value = std::move(inMemory);
                }
                if (done) {
                    done(std::move(value));
                }
            },
            Qt::QueuedConnection);
    };
    worker_->post(std::move(job));
}

void CredentialStore::forget(const QString& deviceId, Forgotten done)
{
    SecretServiceWorker::Job job{SecretServiceWorker::Operation::Forget, sessionBusReachable(), deviceId.toStdString(), {}, {}, {}};
    // The result is ignored: the memory copy goes and `done` runs whether or not the Secret
    // Service was reached.
    job.done = [this, deviceId, done = std::move(done)](SecretServiceWorker::Result) {
        QMetaObject::invokeMethod(
            this,
            [deviceId, done] {
                // Here rather than at the call: a store asked before may still
                // be on its way to memory.
                MemoryCredentials::shared().drop(deviceId);
                if (done) {
                    done();
                }
            },
            Qt::QueuedConnection);
    };
    worker_->post(std::move(job));
}

void CredentialStore::keep(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
                           Done done)
{
    // This wrapper is never empty, so the check for an absent `done` has to be made inside it.
    store(deviceId, receiverName, credentials, [done = std::move(done)](Where) {
        if (done) {
            done();
        }
    });
}

}  // namespace desktop::airplay
