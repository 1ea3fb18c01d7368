#include "platform/desktop/stream/StreamPolicy.h"

#include "platform/desktop/engine/Libmpv.h"

#include <cstdlib>
#include <string>

namespace desktop {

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

constexpr const char* kDemuxerOptions =
    "protocol_whitelist=[https,tls,httpproxy,tcp,crypto],max_redirects=5,strict=experimental";

constexpr std::pair<const char*, const char*> kOptions[] = {
    // The top-level open of a demuxer that fetches by itself, and the fetches
    // nested in it (options propagate to those).
    {"stream-lavf-o", kFfmpegOptions},
    // FFmpeg 5.1's HLS demuxer lists subtitle renditions (WebVTT) only when
    // told it may use what it counts as experimental; their playlists and
    // segments are fetched as the others, under the same list and proxy.
    {"demuxer-lavf-o", kDemuxerOptions},
    {"demuxer-lavf-propagate-opts", "yes"},
    // No reader follows references by itself (see StreamPolicy.h).
    {"access-references", "no"},
    // Every entry of a playlist is opened through our stream, which fetches
    // https only. The engine's own judgement of entries would refuse them
    // all, https ones too, because our streams come from a client.
    {"load-unsafe-playlists", "yes"},
    // No downloader hook, and certificates verified against the system's store
    // (for FFmpeg's fetches; Qt Network verifies ours).
    {"ytdl", "no"},
    {"tls-verify", "yes"},
};

std::string prefix(const char* protocol = NetworkStreams::kProtocol)
{
    return std::string(protocol) + "://";
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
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

std::optional<std::string> StreamPolicy::addressToOpen(const std::string& address) const
{
    // Whatever the address, our stream opens it, and fetches only https.
    // Entries of a playlist that came through our stream already carry our
    // protocol, joined to the playlist's own address: the second open's, for
    // entries named relative to it, is the first's again.
    const std::string playlist = prefix(NetworkStreams::kPlaylistProtocol);
    if (startsWith(address, playlist)) {
        return prefix() + address.substr(playlist.size());
    }
    if (!startsWith(address, prefix())) {
        return prefix() + address;
    }
    return std::nullopt;
}

std::optional<StreamPolicy::Reopening> StreamPolicy::reopeningAfterFailure(const std::string& address) const
{
    if (!startsWith(address, prefix())) {
        return std::nullopt;
    }
    const std::string https = address.substr(prefix().size());
    // The engine retries only an address that differs from the one asked for:
    // "lavf://" names FFmpeg's own client, and the playlist protocol our own.
    switch (streams_.listingAt(address)) {
    case NetworkStreams::Listing::Hls:
    case NetworkStreams::Listing::Dash: {
        const bool hls = streams_.listingAt(address) == NetworkStreams::Listing::Hls;
        return Reopening{"lavf://" + https,
                         {{"demuxer", "lavf"}, {"demuxer-lavf-format", hls ? "hls" : "dash"},
                          {"access-references", "yes"}}};
    }
    case NetworkStreams::Listing::Playlist:
        return Reopening{prefix(NetworkStreams::kPlaylistProtocol) + https,
                         {{"demuxer", "playlist"}, {"access-references", "yes"}}};
    case NetworkStreams::Listing::None:
        break;
    }
    return std::nullopt;
}

}  // namespace desktop
