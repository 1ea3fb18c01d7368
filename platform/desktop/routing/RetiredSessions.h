#pragma once

#include "platform/desktop/airplay/session/ReceiverSession.h"

#include <memory>
#include <vector>

namespace desktop {

// Sessions told to stop (or given up), kept until they finish so that their
// receivers hear the stop, whatever router they came from. The application
// owns the one set of the program; a router's tests make their own.
// Main thread only.
class RetiredSessions final {
public:
    RetiredSessions() = default;
    RetiredSessions(const RetiredSessions&) = delete;
    RetiredSessions& operator=(const RetiredSessions&) = delete;
    ~RetiredSessions();

    // Keeps `session` until it finishes, telling it to stop (when `stop`:
    // the receiver hears it) or to give up (cancel).
    void keepUntilFinished(std::unique_ptr<airplay::ReceiverSession> session, bool stop);
    // Waits, at most `milliseconds`, for every kept session to finish (the
    // stop sent while the application terminates), running the event loop.
    void finishPending(int milliseconds);

    bool isEmpty() const { return sessions_.empty(); }

private:
    std::vector<std::unique_ptr<airplay::ReceiverSession>> sessions_;
};

}  // namespace desktop
