#include "platform/desktop/engine/CoreHooks.h"

#include "platform/desktop/engine/TrackList.h"
#include "platform/desktop/stream/StreamPolicy.h"

#include <cstring>
#include <optional>
#include <string>

namespace desktop {

namespace {

constexpr std::uint64_t kHookReply = 0x686b;
// libmpv runs hooks of lower priority first. No script or other client runs in
// our core (load-scripts=no), so ours are the only ones; should that change,
// ours run after the neutral 0, judging the address as it will be opened, not
// as another hook found it.
constexpr int kPolicyPriority = 50;
constexpr const char* kOutputHook = "on_preloaded";

}  // namespace

CoreHooks::CoreHooks(const Libmpv& library, mpv_handle* core, const StreamPolicy& policy,
                     std::shared_ptr<OutputGate> gate, std::shared_ptr<const TrackPreference> tracks)
    : library_(library), policy_(policy), gate_(std::move(gate)), tracks_(std::move(tracks))
{
    client_ = library_.mpv_create_client(core, "tormalune-hooks");
    if (client_ == nullptr) {
        return;
    }
    policyInstalled_ = library_.mpv_hook_add(client_, kHookReply, "on_load", kPolicyPriority) >= 0 &&
                       library_.mpv_hook_add(client_, kHookReply, "on_load_fail", kPolicyPriority) >= 0;
    outputGated_ = policyInstalled_ && library_.mpv_hook_add(client_, kHookReply, kOutputHook, 0) >= 0;
    thread_ = std::thread([this] { run(); });
}

CoreHooks::~CoreHooks()
{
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
            chooseTracks();
            gate_->wait();
        } else {
            answerPolicy(hook->name);
        }
        library_.mpv_hook_continue(client_, id);
    }
    library_.mpv_destroy(client_);
}

void CoreHooks::chooseTracks()
{
    mpv_node node{};
    if (library_.mpv_get_property(client_, "track-list", MPV_FORMAT_NODE, &node) < 0) {
        return;
    }
    const std::vector<MediaTrack> tracks = TrackList::read(&node);
    library_.mpv_free_node_contents(&node);
    if (tracks.empty()) {
        return;
    }
    const TrackPreference::Choice choice = tracks_->pick(tracks);
    if (choice.audio > 0) {
        library_.mpv_set_property_string(client_, "aid", std::to_string(choice.audio).c_str());
    }
    library_.mpv_set_property_string(client_, "sid", choice.subtitle > 0 ? std::to_string(choice.subtitle).c_str() : "no");
}

void CoreHooks::answerPolicy(const char* hook)
{
    // An address that cannot be read is judged as an empty one: our stream
    // then opens nothing, rather than the core opening it unchecked.
    const std::string address = readProperty("stream-open-filename");
    if (std::strcmp(hook, "on_load") == 0) {
        if (const std::optional<std::string> replacement = policy_.addressToOpen(address)) {
            library_.mpv_set_property_string(client_, "stream-open-filename", replacement->c_str());
        }
        return;
    }
    const std::optional<StreamPolicy::Reopening> reopening = policy_.reopeningAfterFailure(address);
    if (!reopening) {
        // The core tries a second time whenever the address it opened differs
        // from the entry's own, which ours always does: given the entry's
        // own back, it gives up at once instead of fetching the same again.
        const std::string entry = readProperty("path");
        library_.mpv_set_property_string(client_, "stream-open-filename", entry.c_str());
        return;
    }
    for (const auto& [name, value] : reopening->fileOptions) {
        const std::string option = "file-local-options/" + name;
        if (library_.mpv_set_property_string(client_, option.c_str(), value.c_str()) < 0) {
            // Without the reader forced, the second open could follow
            // anything the body names: no second open then.
            library_.mpv_set_property_string(client_, "stream-open-filename", readProperty("path").c_str());
            return;
        }
    }
    library_.mpv_set_property_string(client_, "stream-open-filename", reopening->address.c_str());
}

std::string CoreHooks::readProperty(const char* name) const
{
    char* read = library_.mpv_get_property_string(client_, name);
    const std::string value = read != nullptr ? read : "";
    if (read != nullptr) {
        library_.mpv_free(read);
    }
    return value;
}

}  // namespace desktop
