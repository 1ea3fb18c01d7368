#pragma once

#include "NetworkStream.h"

#include <mpv/client.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct Libmpv;

// How the engine may fetch: over TLS only, certificates verified, at most
// five redirects and none to anything but https, for the address asked for
// and for every part of it (playlist entries, HLS and DASH playlists and
// segments). The rule is kept by the engine's own means, in three places:
//
// - Options, set before the core starts: what FFmpeg fetches by itself may
//   use only https (over tls, through our TunnelProxy, over tcp), follows at
//   most five redirects, and verifies certificates (see kOptions).
// - The on_load hook: every address the engine is about to open, playlist
//   entries included, is opened as a stream of ours (NetworkStreams), whose
//   client fetches https only and refuses anything else.
// - The on_load_fail hook: HLS and DASH, which the demuxer must fetch part by
//   part itself, are handed back to it under the options above.
//
// Main thread, except where noted.
class StreamPolicy final {
public:
    // Main thread, before the core starts (see the .cpp for why).
    // `failed` is called on the main thread, through `context`, whenever one
    // of our fetches fails, with why (see NetworkStreams): NotSecure when the
    // rule refused it, after which the engine ends playback as for any failure.
    StreamPolicy(QObject* context, std::function<void(MediaFailure)> failed);

    // On the thread that starts the core, before mpv_initialize. False if any
    // option is refused: then the engine must not play.
    bool applyOptions(const Libmpv& library, mpv_handle* handle) const;

    // On the thread that starts the core, after mpv_initialize and before any
    // load: our stream protocol. False if refused. The two hooks are answered
    // by CoreHooks, through addressFor.
    bool install(const Libmpv& library, mpv_handle* handle);

    // Right before mpv_terminate_destroy: ends our streams' waits, so that
    // the core's threads can finish.
    void cancelStreams() { streams_.cancelAll(); }

    // For MPV_EVENT_HOOK named `hook` ("on_load" or "on_load_fail"), given
    // the address the engine is about to open ("stream-open-filename"): the
    // address it must open instead, or nothing to leave it. The caller reads
    // and sets the address and continues the hook. Any thread.
    std::optional<std::string> addressFor(std::string_view hook, const std::string& address) const;

private:
    NetworkStreams streams_;
};
