#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <atomic>

namespace desktop {

// For library callbacks on foreign threads: post one event of `type` to
// `receiver` on the main thread, unless one is already waiting. The receiver
// clears `posted` when it handles the event, then does the work there.
inline void postOnce(QObject* receiver, std::atomic<bool>& posted, QEvent::Type type)
{
    if (!posted.exchange(true)) {
        QCoreApplication::postEvent(receiver, new QEvent(type));
    }
}

}  // namespace desktop
