/*
 * Runs credential operations one at a time on a GLib loop in its own thread. A job travels from
 * post() through incoming_ to pump() and start(), then through the callbacks onBus() and onOwner()
 * to the one for its operation. Each path ends in complete(), which frees the Running; deliver()
 * hands over the result and starts the next job, and may have done so earlier, at the deadline.
 * Only incoming_ is shared between threads, under mutex_; the other changing state belongs to the
 * worker thread.
 */
#include "platform/desktop/airplay/credentials/SecretServiceWorker.h"

#include "platform/desktop/airplay/crypto/Wipe.h"

#include <utility>

namespace desktop::airplay {

namespace {

constexpr auto secretsName = "org.freedesktop.secrets";
// Names the attribute both in schema() and in the table onOwner() builds; the two have to agree,
// or libsecret would not accept the table for this schema.
constexpr auto attributeName = "device-id";
// How long the destructor lets cancelled operations come back.
constexpr guint drainMilliseconds = 1000;

}  // namespace

// The schema libsecret enforces: every lookup and every clear matches the
// `xdg:schema` attribute as well as `device-id`, so another application's
// item with a `device-id` of the same value is neither read nor deleted.
// Earlier versions of the helper matched on `device-id` alone, but they stored
// through the same calls, which always write `xdg:schema` with the schema's
// name whatever the flags say: their items match this schema as they are.
const SecretSchema* SecretServiceWorker::schema()
{
    static const SecretSchema schema = [] {
        // Zeroed first because libsecret reads the attributes up to the first null name, which
        // here is entry 1.
        SecretSchema made{};
        made.name = "org.tormalune.AirPlay.Pairing";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = attributeName;
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// A deadline of zero or less becomes 1 ms, so -5 gives 1 and never wraps to a huge guint. The
// thread is started in the body, not in the initialiser list: thread_ is declared before mutex_,
// incoming_ and the worker's own fields, which must exist before a callback runs.
SecretServiceWorker::SecretServiceWorker(std::chrono::milliseconds deadline)
    : deadline_(static_cast<guint>(deadline.count() > 0 ? deadline.count() : 1))
    , context_(g_main_context_new())
    , loop_(g_main_loop_new(context_, FALSE))
{
    thread_ = std::thread([this] {
        // GIO's asynchronous calls report back on the context that is the thread's default when
        // they start, so without this the callbacks would not arrive on our loop.
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

SecretServiceWorker::~SecretServiceWorker()
{
    // Stopping goes through a source instead of a direct quit: a quit that came before
    // g_main_loop_run() had begun would be lost, and join() would wait forever. A source simply
    // waits for the loop.
    attach(g_idle_source_new(), &SecretServiceWorker::stopOnWorker);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void SecretServiceWorker::post(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(job));
    }
    // Attached after the lock is released. If an operation is running by then, pump() returns at
    // once and the job waits for deliver() to pump again.
    attach(g_idle_source_new(), &SecretServiceWorker::pumpOnWorker);
}

void SecretServiceWorker::attach(GSource* source, GSourceFunc function)
{
    // The callback is set before attaching, since the worker thread may dispatch the source
    // immediately. After the unref the context holds the only reference and drops it when the
    // callback returns G_SOURCE_REMOVE.
    g_source_set_callback(source, function, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
}

gboolean SecretServiceWorker::pumpOnWorker(gpointer data)
{
    static_cast<SecretServiceWorker*>(data)->pump();
    return G_SOURCE_REMOVE;
}

gboolean SecretServiceWorker::stopOnWorker(gpointer data)
{
    auto* worker = static_cast<SecretServiceWorker*>(data);
    // Set before anything is cancelled: from here on pump() starts no job and deliver() calls no
    // `done`.
    worker->stopping_ = true;
    {
        const std::lock_guard lock(worker->mutex_);
        for (Job& job : worker->incoming_) {
            wipe(job.credentials);
        }
        worker->incoming_.clear();
    }
    // current_ can be null while outstanding_ is not 0: an operation past its deadline has been
    // cancelled already and only its last callback is awaited.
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

void SecretServiceWorker::pump()
{
    if (stopping_ || current_ != nullptr) {
        return;
    }
    Job job;
    {
        // The lock ends with this block because start() can finish on the spot and come back into
        // pump(), which would lock the same non-recursive mutex again.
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
    // This reference is kept in `running`, so that deliver() can destroy the timeout and release
    // it.
    running->timeout = g_timeout_source_new(deadline_);
    g_source_set_callback(running->timeout, &SecretServiceWorker::onDeadline, running, nullptr);
    g_source_attach(running->timeout, context_);
    // Must stay the last step: with no bus or no library, start() completes at once and `running`
    // is deleted before it returns.
    start(running);
}

void SecretServiceWorker::cancel(Running* running)
{
    // Null until start() has created it. Cancelling frees nothing; the pending call still ends in
    // its callback, which completes the operation.
    if (running->cancellable != nullptr) {
        secret_->g_cancellable_cancel(running->cancellable);
    }
}

// Gives up waiting but leaves `running` alive for the callback still to come. The next job may
// start meanwhile, so outstanding_ can be 2 with one current operation.
gboolean SecretServiceWorker::onDeadline(gpointer data)
{
    auto* running = static_cast<Running*>(data);
    running->worker->cancel(running);
    running->worker->deliver(running, Result{});
    return G_SOURCE_REMOVE;
}

void SecretServiceWorker::deliver(Running* running, Result result)
{
    // The first result wins; one that arrives after the deadline is dropped here.
    if (running->delivered) {
        return;
    }
    running->delivered = true;
    // Destroyed now so that the deadline cannot fire later on a deleted Running.
    if (running->timeout != nullptr) {
        g_source_destroy(running->timeout);
        g_source_unref(running->timeout);
        running->timeout = nullptr;
    }
    if (!stopping_ && running->job.done) {
        running->job.done(std::move(result));
    }
    wipe(running->job.credentials);
    // Cleared before pump(), which returns at once while an operation is current. As `done` has
    // already run, results are given in posting order.
    if (current_ == running) {
        current_ = nullptr;
        pump();
    }
}

void SecretServiceWorker::complete(Running* running, Result result)
{
    deliver(running, std::move(result));
    if (running->cancellable != nullptr) {
        secret_->g_object_unref(running->cancellable);
    }
    delete running;
    // deliver() may have started the next job, so the count can still be above 0: with one running
    // and one queued it goes 1, 2, then 1. While stopping, the last completion ends the loop
    // without waiting for the drain timeout.
    if (--outstanding_ == 0 && stopping_) {
        g_main_loop_quit(loop_);
    }
}

void SecretServiceWorker::start(Running* running)
{
    SecretServiceWorker* worker = running->worker;
    if (!running->job.busReachable) {
        worker->complete(running, Result{});
        return;
    }
    // A failed load leaves secret_ null, so the next job that may use the bus asks for the library
    // again.
    if (worker->secret_ == nullptr) {
        worker->secret_ = Libsecret::load();
    }
    if (worker->secret_ == nullptr) {
        worker->complete(running, Result{});
        return;
    }
    running->cancellable = worker->secret_->g_cancellable_new();
    worker->secret_->g_bus_get(G_BUS_TYPE_SESSION, running->cancellable, &SecretServiceWorker::onBus, running);
}

void SecretServiceWorker::onBus(GObject*, GAsyncResult* result, gpointer data)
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
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, running->cancellable, &SecretServiceWorker::onOwner,
                                  running);
    // The pending call holds its own reference to the connection.
    secret.g_object_unref(bus);
}

void SecretServiceWorker::onOwner(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* running = static_cast<Running*>(data);
    const Libsecret& secret = *running->worker->secret_;
    // A plain cast: G_DBUS_CONNECTION's checked one would call into GIO
    // through the linker, which this file does not link against.
    GVariant* reply = secret.g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection*>(source), result,
                                                           nullptr);
    // Stays FALSE when the call failed or was cancelled, which then counts as no service running.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    // The deadline may have passed with the reply already on its way. By then deliver() has wiped
    // the credentials, and a store would write what the wipe left.
    if (!owned || running->delivered) {
        running->worker->complete(running, Result{});
        return;
    }
    // The table frees neither key nor value: the key is static, and the device id belongs to
    // `running`, which lives until the last callback.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>(attributeName),
                        const_cast<char*>(running->job.deviceId.c_str()));
    switch (running->job.operation) {
    case Operation::Store: {
        const QByteArray& bytes = running->job.credentials;
        // The value takes a copy of the bytes with their length, so zero bytes inside them
        // survive.
        SecretValue* value = secret.secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
        secret.secret_password_storev_binary(schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                             running->job.label.c_str(), value, running->cancellable,
                                             &SecretServiceWorker::onStored, running);
        secret.secret_value_unref(value);
        break;
    }
    case Operation::Load:
        secret.secret_password_lookupv(schema(), attributes, running->cancellable, &SecretServiceWorker::onLoaded,
                                       running);
        break;
    case Operation::Forget:
        secret.secret_password_clearv(schema(), attributes, running->cancellable, &SecretServiceWorker::onForgotten,
                                      running);
        break;
    }
    g_hash_table_unref(attributes);
}

void SecretServiceWorker::onStored(GObject*, GAsyncResult* result, gpointer data)
{
    auto* running = static_cast<Running*>(data);
    GError* error = nullptr;
    const bool stored = running->worker->secret_->secret_password_store_finish(result, &error);
    g_clear_error(&error);
    running->worker->complete(running, Result{stored, std::nullopt});
}

void SecretServiceWorker::onLoaded(GObject*, GAsyncResult* result, gpointer data)
{
    auto* running = static_cast<Running*>(data);
    const Libsecret& secret = *running->worker->secret_;
    GError* error = nullptr;
    SecretValue* value = secret.secret_password_lookup_binary_finish(result, &error);
    Result outcome;
    // No value and no error means that nothing is kept for this device: reached is true and value
    // stays empty. A failure leaves reached false.
    outcome.reached = error == nullptr;
    g_clear_error(&error);
    if (value != nullptr) {
        gsize length = 0;
        const gchar* bytes = secret.secret_value_get(value, &length);
        // Copied before the unref, because `bytes` points into the SecretValue.
        outcome.value = QByteArray(bytes, static_cast<qsizetype>(length));
        secret.secret_value_unref(value);
    }
    running->worker->complete(running, std::move(outcome));
}

void SecretServiceWorker::onForgotten(GObject*, GAsyncResult* result, gpointer data)
{
    auto* running = static_cast<Running*>(data);
    GError* error = nullptr;
    running->worker->secret_->secret_password_clear_finish(result, &error);  // false also when there was nothing
    // Judged by the error and not by the return value, so forgetting a device that has no item
    // still counts as reached.
    const bool reached = error == nullptr;
    g_clear_error(&error);
    running->worker->complete(running, Result{reached, std::nullopt});
}

}  // namespace desktop::airplay
