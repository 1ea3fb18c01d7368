#pragma once

#include "platform/desktop/engine/Libmpv.h"
#include "platform/desktop/engine/OutputGate.h"
#include "platform/desktop/engine/TrackPreference.h"

#include <memory>
#include <string>
#include <thread>

namespace desktop {

class StreamPolicy;

// Answers the core's hooks on a thread of its own, through a client handle of
// its own. The core waits for these answers while it opens media, and the
// main thread cannot always answer at once: on Wayland, Qt's render loop holds
// it while the window's first buffer waits for the compositor (about 0.3 s
// measured), and the fetch would wait with it.
//
// - on_load, on_load_fail: the stream policy's (see StreamPolicy): read the
//   address the core is about to open, perhaps replace it, go on. The thread
//   may wait on the core here: it is ours and does nothing else, and the core
//   serves property requests while it waits for a hook.
// - on_preloaded: the media is open, its tracks not yet chosen, and the video
//   output is about to be made: the tracks are chosen (TrackPreference), as
//   libmpv means this hook for, so that the file plays them from its first
//   packet; then the hook is held until the OutputGate opens.
//
// The thread ends when the core shuts down (MPV_EVENT_SHUTDOWN); it touches
// nothing but its client handle, the policy (thread-safe), the gate and the
// track preference (thread-safe).
class CoreHooks final {
public:
    // On the thread that starts the core, after mpv_initialize and before any
    // load. `policy` and `gate` outlive the core.
    CoreHooks(const Libmpv& library, mpv_handle* core, const StreamPolicy& policy, std::shared_ptr<OutputGate> gate,
              std::shared_ptr<const TrackPreference> tracks);
    // After the core is destroyed (which ends the thread).
    ~CoreHooks();

    // The policy's hooks are in place; without them nothing may load.
    bool policyInstalled() const { return policyInstalled_; }
    // The core will hold its video output at the gate.
    bool outputGated() const { return outputGated_; }

private:
    void run();
    void answerPolicy(const char* hook);
    std::string readProperty(const char* name) const;
    void chooseTracks();

    const Libmpv& library_;
    const StreamPolicy& policy_;
    std::shared_ptr<OutputGate> gate_;
    std::shared_ptr<const TrackPreference> tracks_;
    mpv_handle* client_ = nullptr;
    bool policyInstalled_ = false;
    bool outputGated_ = false;
    std::thread thread_;
};

}  // namespace desktop
