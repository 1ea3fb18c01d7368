#pragma once

#include <condition_variable>
#include <mutex>

namespace desktop {

// Whether libmpv may make its video output yet: once a render context for the
// core exists (the view's render thread opens it), or once the engine has set
// the output to none (the main thread opens it). Shut before the core goes,
// so that nothing waits on it any more. Any thread.
class OutputGate final {
public:
    void open();
    void shut();
    // Waits until the gate is open or shut.
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool shut_ = false;
};

}  // namespace desktop
