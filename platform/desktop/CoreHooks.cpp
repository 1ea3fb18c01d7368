/*
 * Answers mpv's hooks on a separate thread, and provides the gate that can hold that thread. The
 * constructor creates a second client and registers the hooks before it starts the thread, whose
 * loop sends the load hooks to the policy and the output hook to the gate. The shutdown event ends
 * the loop, and the thread then destroys its own client.
 */
#include "CoreHooks.h"

#include "StreamPolicy.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr std::uint64_t kHookReply = 0x686b;
// Ahead of any other client's hooks: every address is ours to judge first.
constexpr int kPolicyPriority = 50;
constexpr const char* kOutputHook = "on_preloaded";

}  // namespace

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
    // The predicate covers a flag set before the wait began as well as a spurious wakeup. Neither
    // flag is ever cleared, so later waits return at once.
    changed_.wait(lock, [this] { return open_ || shut_; });
}

CoreHooks::CoreHooks(const Libmpv& library, mpv_handle* core, const StreamPolicy& policy,
                     std::shared_ptr<OutputGate> gate)
    : library_(library), policy_(policy), gate_(std::move(gate))
{
    client_ = library_.mpv_create_client(core, "tormalune-hooks");
    if (client_ == nullptr) {
        return;
    }
    policyInstalled_ = library_.mpv_hook_add(client_, kHookReply, "on_load", kPolicyPriority) >= 0 &&
                       library_.mpv_hook_add(client_, kHookReply, "on_load_fail", kPolicyPriority) >= 0;
    // The output hook is added only once both policy hooks are in; if it alone fails, the policy
    // still answers and outputGated() stays false.
    outputGated_ = policyInstalled_ && library_.mpv_hook_add(client_, kHookReply, kOutputHook, 0) >= 0;
    thread_ = std::thread([this] { run(); });
}

CoreHooks::~CoreHooks()
{
    // No thread was started if the client could not be created.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CoreHooks::run()
{
    for (;;) {
        mpv_event* event = library_.mpv_wait_event(client_, -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            break;
        }
        if (event->event_id != MPV_EVENT_HOOK) {
            continue;
        }
        const auto* hook = static_cast<const mpv_event_hook*>(event->data);
        const std::uint64_t id = hook->id;
        if (std::strcmp(hook->name, kOutputHook) == 0) {
            gate_->wait();
        } else {
            answerPolicy(hook->name);
        }
        // The core stays held at the hook until this call, so both branches must come through
        // here.
        library_.mpv_hook_continue(client_, id);
    }
    library_.mpv_destroy(client_);
}

void CoreHooks::answerPolicy(const char* hook)
{
    // An address that cannot be read is judged as an empty one: our stream
    // then opens nothing, rather than the core opening it unchecked.
    char* read = library_.mpv_get_property_string(client_, "stream-open-filename");
    const std::string address = read != nullptr ? read : "";
    if (read != nullptr) {
        library_.mpv_free(read);
    }
    const std::optional<std::string> replacement = policy_.addressFor(hook, address);
    if (replacement) {
        library_.mpv_set_property_string(client_, "stream-open-filename", replacement->c_str());
    }
}
