/*
 * Implements Avahi's poll interface with Qt objects, so that Avahi's socket and timer events are
 * delivered by the Qt event loop. Avahi creates, updates and frees watches and timeouts through
 * the function table at the end; the Qt signals lead back to the callbacks it registered. Both
 * types carry a dispatching and a freed flag, because Avahi may free an object while that object's
 * callback is running, and the code that made the call then completes the deletion.
 */
#include "platform/desktop/airplay/discovery/AvahiQtPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <sys/time.h>

// Avahi declares these and leaves them to the poll implementation to define,
// at global scope.
struct AvahiWatch {
    int fd = -1;
    // What Avahi asked to be told about, as opposed to what has just occurred, which is kept in
    // happened.
    AvahiWatchEvent wanted{};
    AvahiWatchEvent happened{};
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> reading;
    std::unique_ptr<QSocketNotifier> writing;
    // While dispatching is set, watchFree() merely sets freed and dispatchWatch() deletes the
    // watch afterwards.
    bool dispatching = false;
    bool freed = false;
};

struct AvahiTimeout {
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    bool dispatching = false;
    bool freed = false;
};

namespace desktop::airplay {

namespace {

// Reports one direction per call; a descriptor that is both readable and writable leads to two
// calls.
void dispatchWatch(AvahiWatch* watch, AvahiWatchEvent event)
{
    // Set before the callback, which may ask for it through watchGetEvents(), and cleared again
    // afterwards.
    watch->happened = event;
    watch->dispatching = true;
    watch->callback(watch, watch->fd, event, watch->userdata);
    watch->dispatching = false;
    if (watch->freed) {
        // The notifier that called us is still delivering its signal.
        watch->reading.release()->deleteLater();
        watch->writing.release()->deleteLater();
        // Both notifiers were released above, so this frees the watch without destroying the one
        // still emitting.
        delete watch;
        return;
    }
    watch->happened = static_cast<AvahiWatchEvent>(0);
}

// Qt has no notifier for hang-up or error, so those wait on the read notifier and reach Avahi as
// AVAHI_WATCH_IN. The write notifier runs on request alone: an idle socket is usually writable and
// would otherwise fire without pause.
void applyEvents(AvahiWatch* watch)
{
    watch->reading->setEnabled((watch->wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR)) != 0);
    watch->writing->setEnabled((watch->wanted & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch;
    watch->fd = fd;
    watch->wanted = event;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->reading = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    watch->writing = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(watch->reading.get(), &QSocketNotifier::activated, [watch] { dispatchWatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->writing.get(), &QSocketNotifier::activated, [watch] { dispatchWatch(watch, AVAHI_WATCH_OUT); });
    // Qt creates notifiers enabled, so the requested mask has to be applied before the event loop
    // runs again.
    applyEvents(watch);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event)
{
    watch->wanted = event;
    applyEvents(watch);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    return watch->happened;
}

void watchFree(AvahiWatch* watch)
{
    // Disabled even when deletion is deferred, so no further activation can reach a freed watch.
    watch->reading->setEnabled(false);
    watch->writing->setEnabled(false);
    if (watch->dispatching) {
        watch->freed = true;
        return;
    }
    delete watch;
}

// Takes an absolute wall-clock time, or null to leave the timer disarmed. From 10.9 s to 12.1 s
// gives 2 * 1000 + (-800000 / 1000) = 1200 ms. A time already past becomes 0 and fires on the next
// pass of the event loop; the upper bound keeps the value within an int.
void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when)
{
    timeout->timer->stop();
    if (when == nullptr) {
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    const long long milliseconds = (static_cast<long long>(when->tv_sec) - now.tv_sec) * 1000 +
                                   (static_cast<long long>(when->tv_usec) - now.tv_usec) / 1000;
    timeout->timer->start(static_cast<int>(std::max(0LL, std::min(milliseconds, 86400000LL))));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback, void* userdata)
{
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    // Fires once per arming; Avahi arms it again through timeoutUpdate(), which it may do from
    // within the callback.
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer.get(), &QTimer::timeout, [timeout] {
        timeout->dispatching = true;
        timeout->callback(timeout, timeout->userdata);
        timeout->dispatching = false;
        if (timeout->freed) {
            timeout->timer.release()->deleteLater();
            delete timeout;
        }
    });
    timeoutUpdate(timeout, when);
    return timeout;
}

void timeoutFree(AvahiTimeout* timeout)
{
    // Also cancels a re-arming made earlier in the same callback.
    timeout->timer->stop();
    if (timeout->dispatching) {
        timeout->freed = true;
        return;
    }
    delete timeout;
}

}  // namespace

const AvahiPoll* avahiQtPoll()
{
    // The initialisers follow the member order of AvahiPoll. Its userdata is null because the
    // functions here ignore the poll argument. Static, since Avahi keeps using the table after
    // this returns.
    static const AvahiPoll poll{nullptr, &watchNew, &watchUpdate, &watchGetEvents, &watchFree,
                                &timeoutNew, &timeoutUpdate, &timeoutFree};
    return &poll;
}

}  // namespace desktop::airplay
