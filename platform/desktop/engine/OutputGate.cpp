/*
 * Holds waiting threads until either flag is set. Neither flag is ever cleared, so from then on
 * wait() returns at once.
 */
#include "platform/desktop/engine/OutputGate.h"

namespace desktop {

void OutputGate::open()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

void OutputGate::shut()
{
    {
        std::lock_guard lock(mutex_);
        shut_ = true;
    }
    changed_.notify_all();
}

void OutputGate::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_ || shut_; });
}

}  // namespace desktop
