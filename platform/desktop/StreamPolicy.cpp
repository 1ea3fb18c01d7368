#include "StreamPolicy.h"

#include "Libmpv.h"

#include <cstdlib>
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

std::string prefix()
{
    return std::string(NetworkStreams::kProtocol) + "://";
}

}  // namespace

StreamPolicy::StreamPolicy(QObject* context, std::function<void(MediaFailure)> failed) : streams_(context, std::move(failed))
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
    return streams_.registerWith(library, handle);
}

std::optional<std::string> StreamPolicy::addressFor(std::string_view hook, const std::string& address) const
{
    if (hook == "on_load") {
        // Whatever the address, our stream opens it, and fetches only https.
        // Entries of a playlist that came through our stream already carry
        // our protocol, joined to the playlist's own address.
        if (address.rfind(prefix(), 0) != 0) {
            return prefix() + address;
        }
    } else if (hook == "on_load_fail") {
        // Our stream opened this https address and found HLS or DASH: the
        // demuxer fetches those by itself, held to the options above.
        // The engine retries only an address that differs from the one asked
        // for: "lavf://" names FFmpeg's own client, which is the same.
        if (streams_.handedToDemuxer(address)) {
            return "lavf://" + address.substr(prefix().size());
        }
    }
    return std::nullopt;
}
