#pragma once

// GLib's headers name struct members `signals`, which Qt defines as a macro:
// include this before any Qt header (it includes libsecret's).
#include "platform/desktop/airplay/credentials/Libsecret.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace desktop::airplay {

// CredentialStore's way to the desktop's Secret Service: a thread of its own
// with a GLib main context of its own, on which libsecret's asynchronous
// calls run, one operation after the other, in the order they were posted.
//
// Why a worker thread with its own GLib main context, rather than libsecret's
// asynchronous calls on the GUI thread: those complete on the thread-default
// GLib context, which the GUI thread only iterates while Qt happens to use its
// GLib event dispatcher (Debian's Qt does, unless QT_NO_GLIB is set in the
// environment, in which case the completions would never come). On a context
// of our own they always come, and a deadline is a timeout source on that
// same context. libsecret's synchronous calls were no choice either: they
// block for as long as the Secret Service takes, prompts included.
//
// Each operation first asks the session bus whether a Secret Service runs
// (never starting one), then stores, looks up or clears under schema().
// Its result is given once, on the worker thread, unless the worker is being
// destroyed: what the Secret Service said, or nothing reached when there is
// no bus, no service, libsecret cannot be opened, or the deadline passes (the
// operation is then cancelled). The credentials a job carries are wiped once
// it is done.
//
// Threading: post() from any thread; the results run on the worker thread.
// The destructor cancels what is in flight, drops what was not started, and
// waits for the thread (at most about a second for cancelled calls to come
// back). Not copyable.
class SecretServiceWorker {
public:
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

    explicit SecretServiceWorker(std::chrono::milliseconds deadline);
    ~SecretServiceWorker();

    SecretServiceWorker(const SecretServiceWorker&) = delete;
    SecretServiceWorker& operator=(const SecretServiceWorker&) = delete;

    void post(Job job);

    // The schema libsecret enforces on every item we keep, look up or clear.
    static const SecretSchema* schema();

private:
    // One operation on its way: it lives until its last GLib callback, even
    // when its result was given earlier because the deadline passed.
    struct Running {
        SecretServiceWorker* worker;
        Job job;
        GCancellable* cancellable = nullptr;  // from the start, once the library is open
        GSource* timeout = nullptr;
        bool delivered = false;
    };

    void attach(GSource* source, GSourceFunc function);
    static gboolean pumpOnWorker(gpointer data);
    static gboolean stopOnWorker(gpointer data);
    void pump();
    void cancel(Running* running);
    static gboolean onDeadline(gpointer data);
    // Gives the result once and goes on with the next operation.
    void deliver(Running* running, Result result);
    // The operation's last callback.
    void complete(Running* running, Result result);
    static void start(Running* running);
    static void onBus(GObject*, GAsyncResult* result, gpointer data);
    static void onOwner(GObject* source, GAsyncResult* result, gpointer data);
    static void onStored(GObject*, GAsyncResult* result, gpointer data);
    static void onLoaded(GObject*, GAsyncResult* result, gpointer data);
    static void onForgotten(GObject*, GAsyncResult* result, gpointer data);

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

}  // namespace desktop::airplay
