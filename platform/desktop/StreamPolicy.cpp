#include "StreamPolicy.h"

#include "Libmpv.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// FFmpeg's own fetches (HLS and DASH playlists and segments, which the
// demuxer opens by itself): https only, at most five redirects. Plain http,
// files, data: and the rest are off the list; "crypto" (encrypted HLS) opens
// its inner address under the same list. "tcp" must stay on it for tls, so
// the list alone does not stop a redirect from https to plain http: FFmpeg
// then opens "tcp" directly. That is what the proxy is for: through it, tls
// becomes a CONNECT tunnel ("httpproxy") and plain http a proxy request,
// which it refuses.
constexpr const char* kFfmpegOptions = "protocol_whitelist=[https,tls,httpproxy,tcp,crypto],max_redirects=5";

constexpr std::pair<const char*, const char*> kOptions[] = {
    // The top-level open of a demuxer that fetches by itself, and the fetches
    // nested in it (options propagate to those).
    {"stream-lavf-o", kFfmpegOptions},
    {"demuxer-lavf-o", kFfmpegOptions},
    {"demuxer-lavf-propagate-opts", "yes"},
    // Every entry of a playlist is opened through our stream, which fetches
    // https only. The engine's own judgement of entries would refuse them
    // all, https ones too, because our streams come from a client.
    {"load-unsafe-playlists", "yes"},
    // No downloader hook, and certificates verified against the system's store
    // (for FFmpeg's fetches; Qt Network verifies ours).
    {"ytdl", "no"},
    {"tls-verify", "yes"},
};

constexpr std::uint64_t kHookReply = 0x7470;  // ours among the engine's replies
constexpr int kHookPriority = 50;

std::string prefix()
{
    return std::string(NetworkStreams::kProtocol) + "://";
}

std::string property(const Libmpv& library, mpv_handle* handle, const char* name)
{
    char* value = library.mpv_get_property_string(handle, name);
    if (value == nullptr) {
        return {};
    }
    std::string copy(value);
    library.mpv_free(value);
    return copy;
}

}  // namespace

StreamPolicy::StreamPolicy(QObject* context, std::function<void()> refused) : streams_(context, std::move(refused))
{
    // FFmpeg goes around a proxy for hosts that "no_proxy" names; a parent's
    // environment must not open that way around our proxy. Read by FFmpeg at
    // each connection, so cleared here, on the main thread, before the core
    // exists.
    unsetenv("no_proxy");
}

bool StreamPolicy::applyOptions(const Libmpv& library, mpv_handle* handle) const
{
    const std::string& proxy = streams_.proxyAddress();
    bool applied = !proxy.empty() && library.mpv_set_option_string(handle, "http-proxy", proxy.c_str()) >= 0;
    for (const auto& [name, value] : kOptions) {
        applied = library.mpv_set_option_string(handle, name, value) >= 0 && applied;
    }
    return applied;
}

bool StreamPolicy::install(const Libmpv& library, mpv_handle* handle)
{
    return streams_.registerWith(library, handle) &&
           library.mpv_hook_add(handle, kHookReply, "on_load", kHookPriority) >= 0 &&
           library.mpv_hook_add(handle, kHookReply, "on_load_fail", kHookPriority) >= 0;
}

void StreamPolicy::handleHook(const Libmpv& library, mpv_handle* handle, const mpv_event_hook& hook)
{
    const std::string address = property(library, handle, "stream-open-filename");
    if (std::strcmp(hook.name, "on_load") == 0) {
        // Whatever the address, our stream opens it, and fetches only https.
        // Entries of a playlist that came through our stream already carry
        // our protocol, joined to the playlist's own address.
        if (address.rfind(prefix(), 0) != 0) {
            const std::string ours = prefix() + address;
            library.mpv_set_property_string(handle, "stream-open-filename", ours.c_str());
        }
    } else if (std::strcmp(hook.name, "on_load_fail") == 0) {
        // Our stream opened this https address and found HLS or DASH: the
        // demuxer fetches those by itself, held to the options above.
        // The engine retries only an address that differs from the one asked
        // for: "lavf://" names FFmpeg's own client, which is the same.
        if (streams_.handedToDemuxer(address)) {
            const std::string https = "lavf://" + address.substr(prefix().size());
            library.mpv_set_property_string(handle, "stream-open-filename", https.c_str());
        }
    }
    library.mpv_hook_continue(handle, hook.id);
}
