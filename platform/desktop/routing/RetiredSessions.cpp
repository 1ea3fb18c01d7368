/*
 * Takes over sessions from routers and holds each until its finished() signal, then removes it and
 * lets the event loop delete it. finishPending() gives those left a limited time to get there.
 */
#include "platform/desktop/routing/RetiredSessions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace desktop {

RetiredSessions::~RetiredSessions()
{
    // Cut off first, so that a signal sent during destruction cannot reach the handler that
    // changes sessions_.
    for (auto& session : sessions_) {
        QObject::disconnect(session.get(), nullptr, nullptr, nullptr);
    }
}

void RetiredSessions::keepUntilFinished(std::unique_ptr<airplay::ReceiverSession> session, bool stop)
{
    airplay::ReceiverSession* raw = session.get();
    // Drops the router's handlers, so the old session no longer affects its route.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    QObject::connect(raw, &airplay::ReceiverSession::finished, [this, raw](const airplay::SessionEnd&) {
        const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                        [raw](const auto& kept) { return kept.get() == raw; });
        if (found != sessions_.end()) {
            // Destroyed from the event loop: finished() may still be on its way out.
            found->release()->deleteLater();
            sessions_.erase(found);
        }
    });
    // Stored before stop() or cancel(): if finished() comes from within that call, the handler
    // must find the session here.
    sessions_.push_back(std::move(session));
    if (stop) {
        raw->stop();
    } else {
        raw->cancel();
    }
}

void RetiredSessions::finishPending(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!sessions_.empty() && elapsed.elapsed() < milliseconds) {
        QEventLoop loop;
        // Wakes every 20 ms to check again, so the wait can overrun slightly: a limit of 50 ends
        // near 60.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace desktop
