// GLib's headers name struct members `signals`, which Qt defines as a macro:
// they come first.
#include "platform/desktop/airplay/credentials/Libsecret.h"

#include "platform/desktop/airplay/credentials/CredentialStore.h"

#include "platform/desktop/process/SessionBus.h"

#include <QMetaObject>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <string.h>

namespace desktop::airplay {

// Why a worker thread with its own GLib main context, rather than libsecret's
// asynchronous calls on the GUI thread: those complete on the thread-default
// GLib context, which the GUI thread only iterates while Qt happens to use its
// GLib event dispatcher (Debian's Qt does, unless QT_NO_GLIB is set in the
// environment, in which case the completions would never come). On a context
// of our own they always come, and a deadline is a timeout source on that
// same context. libsecret's synchronous calls were no choice either: they
// block for as long as the Secret Service takes, prompts included.

namespace {

constexpr auto secretsName = "org.freedesktop.secrets";
constexpr auto attributeName = "device-id";
// How long the destructor lets cancelled operations come back.
constexpr guint drainMilliseconds = 1000;

// The schema libsecret enforces: every lookup and every clear matches the
// `xdg:schema` attribute as well as `device-id`, so another application's
// item with a `device-id` of the same value is neither read nor deleted.
// Earlier versions of the helper matched on `device-id` alone, but they stored
// through the same calls, which always write `xdg:schema` with the schema's
// name whatever the flags say: their items match this schema as they are.
const SecretSchema* pairingSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.tormalune.AirPlay.Pairing";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = attributeName;
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// Zeroes the bytes if this is their last holder (a shared buffer is left to
// the others, rather than copied only to be zeroed), then lets go of them.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) {
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

// Credentials that could not go to the Secret Service, for the process's life.
// Only touched on the stores' threads, but those may differ between stores.
struct Kept {
    std::mutex mutex;
    std::map<QString, QByteArray> entries;

    void put(const QString& deviceId, const QByteArray& credentials)
    {
        const std::lock_guard lock(mutex);
        auto& entry = entries[deviceId];
        wipe(entry);
        entry = QByteArray(credentials.constData(), credentials.size());
    }

    void drop(const QString& deviceId)
    {
        const std::lock_guard lock(mutex);
        if (auto found = entries.find(deviceId); found != entries.end()) {
            wipe(found->second);
            entries.erase(found);
        }
    }

    std::optional<QByteArray> get(const QString& deviceId)
    {
        const std::lock_guard lock(mutex);
        if (auto found = entries.find(deviceId); found != entries.end()) {
            return found->second;
        }
        return std::nullopt;
    }
};

Kept& kept()
{
    static auto* const instance = new Kept;  // never destroyed: for the process's life
    return *instance;
}

enum class Operation { Store, Load, Forget };

struct Result {
    bool reached = false;  // the Secret Service did what was asked
    std::optional<QByteArray> value;
};

struct Job {
    Operation operation;
    bool busReachable;
    std::string deviceId;
    std::string label;
    QByteArray credentials;
    std::function<void(Result)> done;  // on the worker thread
};

}  // namespace

class CredentialStore::Worker {
public:
    explicit Worker(std::chrono::milliseconds deadline)
        : deadline_(static_cast<guint>(deadline.count() > 0 ? deadline.count() : 1))
        , context_(g_main_context_new())
        , loop_(g_main_loop_new(context_, FALSE))
    {
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }

    ~Worker()
    {
        attach(g_idle_source_new(), &Worker::stopOnWorker);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(job));
        }
        attach(g_idle_source_new(), &Worker::pumpOnWorker);
    }

private:
    // One operation on its way: it lives until its last GLib callback, even
    // when its result was given earlier because the deadline passed.
    struct Running {
        Worker* worker;
        Job job;
        GCancellable* cancellable = nullptr;  // from the start, once the library is open
        GSource* timeout = nullptr;
        bool delivered = false;
    };

    void attach(GSource* source, GSourceFunc function)
    {
        g_source_set_callback(source, function, this, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
    }

    static gboolean pumpOnWorker(gpointer data)
    {
        static_cast<Worker*>(data)->pump();
        return G_SOURCE_REMOVE;
    }

    static gboolean stopOnWorker(gpointer data)
    {
        auto* worker = static_cast<Worker*>(data);
        worker->stopping_ = true;
        {
            const std::lock_guard lock(worker->mutex_);
            for (Job& job : worker->incoming_) {
                wipe(job.credentials);
            }
            worker->incoming_.clear();
        }
        if (worker->current_ != nullptr) {
            worker->cancel(worker->current_);
        }
        if (worker->outstanding_ == 0) {
            g_main_loop_quit(worker->loop_);
        } else {
            // Cancelled D-Bus calls come back at once; should one not, the
            // loop ends anyway and its remains are left to the process's end.
            GSource* drain = g_timeout_source_new(drainMilliseconds);
            g_source_set_callback(
                drain, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
                worker->loop_, nullptr);
            g_source_attach(drain, worker->context_);
            g_source_unref(drain);
        }
        return G_SOURCE_REMOVE;
    }

    void pump()
    {
        if (stopping_ || current_ != nullptr) {
            return;
        }
        Job job;
        {
            const std::lock_guard lock(mutex_);
            if (incoming_.empty()) {
                return;
            }
            job = std::move(incoming_.front());
            incoming_.pop_front();
        }
        auto* running = new Running{this, std::move(job)};
        current_ = running;
        ++outstanding_;
        running->timeout = g_timeout_source_new(deadline_);
        g_source_set_callback(running->timeout, &Worker::onDeadline, running, nullptr);
        g_source_attach(running->timeout, context_);
        start(running);
    }

    void cancel(Running* running)
    {
        if (running->cancellable != nullptr) {
            secret_->g_cancellable_cancel(running->cancellable);
        }
    }

    static gboolean onDeadline(gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        running->worker->cancel(running);
        running->worker->deliver(running, Result{});
        return G_SOURCE_REMOVE;
    }

    // Gives the result once and goes on with the next operation.
    void deliver(Running* running, Result result)
    {
        if (running->delivered) {
            return;
        }
        running->delivered = true;
        if (running->timeout != nullptr) {
            g_source_destroy(running->timeout);
            g_source_unref(running->timeout);
            running->timeout = nullptr;
        }
        if (!stopping_ && running->job.done) {
            running->job.done(std::move(result));
        }
        wipe(running->job.credentials);
        if (current_ == running) {
            current_ = nullptr;
            pump();
        }
    }

    // The operation's last callback.
    void complete(Running* running, Result result)
    {
        deliver(running, std::move(result));
        if (running->cancellable != nullptr) {
            secret_->g_object_unref(running->cancellable);
        }
        delete running;
        if (--outstanding_ == 0 && stopping_) {
            g_main_loop_quit(loop_);
        }
    }

    static void start(Running* running)
    {
        Worker* worker = running->worker;
        if (!running->job.busReachable) {
            worker->complete(running, Result{});
            return;
        }
        if (worker->secret_ == nullptr) {
            worker->secret_ = Libsecret::load();
        }
        if (worker->secret_ == nullptr) {
            worker->complete(running, Result{});
            return;
        }
        running->cancellable = worker->secret_->g_cancellable_new();
        worker->secret_->g_bus_get(G_BUS_TYPE_SESSION, running->cancellable, &Worker::onBus, running);
    }

    static void onBus(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        const Libsecret& secret = *running->worker->secret_;
        GDBusConnection* bus = secret.g_bus_get_finish(result, nullptr);
        if (bus == nullptr) {
            running->worker->complete(running, Result{});
            return;
        }
        // The shared connection would end the whole process when the session
        // bus goes away; a lost keyring is no reason to.
        secret.g_dbus_connection_set_exit_on_close(bus, FALSE);
        // Asked first so that a provider that is not running is not started
        // by bus activation on our behalf.
        secret.g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", secretsName), G_VARIANT_TYPE("(b)"),
                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, running->cancellable, &Worker::onOwner,
                                      running);
        secret.g_object_unref(bus);
    }

    static void onOwner(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        const Libsecret& secret = *running->worker->secret_;
        // A plain cast: G_DBUS_CONNECTION's checked one would call into GIO
        // through the linker, which this file does not link against.
        GVariant* reply = secret.g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection*>(source), result,
                                                               nullptr);
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        if (!owned || running->delivered) {
            running->worker->complete(running, Result{});
            return;
        }
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>(attributeName),
                            const_cast<char*>(running->job.deviceId.c_str()));
        switch (running->job.operation) {
        case Operation::Store: {
            const QByteArray& bytes = running->job.credentials;
            SecretValue* value = secret.secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
            secret.secret_password_storev_binary(pairingSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                 running->job.label.c_str(), value, running->cancellable,
                                                 &Worker::onStored, running);
            secret.secret_value_unref(value);
            break;
        }
        case Operation::Load:
            secret.secret_password_lookupv(pairingSchema(), attributes, running->cancellable, &Worker::onLoaded,
                                           running);
            break;
        case Operation::Forget:
            secret.secret_password_clearv(pairingSchema(), attributes, running->cancellable, &Worker::onForgotten,
                                          running);
            break;
        }
        g_hash_table_unref(attributes);
    }

    static void onStored(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        GError* error = nullptr;
        const bool stored = running->worker->secret_->secret_password_store_finish(result, &error);
        g_clear_error(&error);
        running->worker->complete(running, Result{stored, std::nullopt});
    }

    static void onLoaded(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        const Libsecret& secret = *running->worker->secret_;
        GError* error = nullptr;
        SecretValue* value = secret.secret_password_lookup_binary_finish(result, &error);
        Result outcome;
        outcome.reached = error == nullptr;
        g_clear_error(&error);
        if (value != nullptr) {
            gsize length = 0;
            const gchar* bytes = secret.secret_value_get(value, &length);
            outcome.value = QByteArray(bytes, static_cast<qsizetype>(length));
            secret.secret_value_unref(value);
        }
        running->worker->complete(running, std::move(outcome));
    }

    static void onForgotten(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* running = static_cast<Running*>(data);
        GError* error = nullptr;
        running->worker->secret_->secret_password_clear_finish(result, &error);  // false also when there was nothing
        const bool reached = error == nullptr;
        g_clear_error(&error);
        running->worker->complete(running, Result{reached, std::nullopt});
    }

    const guint deadline_;
    GMainContext* const context_;
    GMainLoop* const loop_;
    std::thread thread_;

    std::mutex mutex_;
    std::deque<Job> incoming_;  // guarded by mutex_

    // The worker thread's own.
    const Libsecret* secret_ = nullptr;  // opened by the first operation that speaks to the bus
    Running* current_ = nullptr;
    int outstanding_ = 0;
    bool stopping_ = false;
};

CredentialStore::CredentialStore(QObject* parent)
    : CredentialStore(defaultDeadline, parent)
{
}

CredentialStore::CredentialStore(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , worker_(std::make_unique<Worker>(deadline))
{
}

// The worker goes first: no completion is posted to a store that is gone.
CredentialStore::~CredentialStore() { worker_.reset(); }

const char* CredentialStore::schemaName() { return pairingSchema()->name; }

bool CredentialStore::sessionBusReachable()
{
    return desktop::sessionBusReachable();
}

void CredentialStore::store(const QString& deviceId, const QString& receiverName, const QByteArray& credentials,
                            Stored done)
{
    const QString label = QStringLiteral("AirPlay pairing with %1").arg(receiverName.isEmpty() ? deviceId : receiverName);
    Job job{Operation::Store, sessionBusReachable(), deviceId.toStdString(), label.toStdString(), credentials, {}};
    job.done = [this, deviceId, credentials, done = std::move(done)](Result result) {
        QMetaObject::invokeMethod(
            this,
            [deviceId, credentials, done, reached = result.reached] {
                if (reached) {
                    kept().drop(deviceId);
                } else {
                    kept().put(deviceId, credentials);
                }
                if (done) {
                    done(reached ? Where::SecretService : Where::Memory);
                }
            },
            Qt::QueuedConnection);
    };
    worker_->post(std::move(job));
}

void CredentialStore::load(const QString& deviceId, Loaded done)
{
    Job job{Operation::Load, sessionBusReachable(), deviceId.toStdString(), {}, {}, {}};
    job.done = [this, deviceId, done = std::move(done)](Result result) {
        QMetaObject::invokeMethod(
            this,
            [deviceId, done, value = std::move(result.value)]() mutable {
                // What could not be persisted in this process comes first: it
                // is newer than anything the Secret Service holds.
                if (auto inMemory = kept().get(deviceId)) {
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
    Job job{Operation::Forget, sessionBusReachable(), deviceId.toStdString(), {}, {}, {}};
    job.done = [this, deviceId, done = std::move(done)](Result) {
        QMetaObject::invokeMethod(
            this,
            [deviceId, done] {
                // Here rather than at the call: a store asked before may still
                // be on its way to memory.
                kept().drop(deviceId);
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
    store(deviceId, receiverName, credentials, [done = std::move(done)](Where) {
        if (done) {
            done();
        }
    });
}

}  // namespace desktop::airplay
