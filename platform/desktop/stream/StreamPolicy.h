#pragma once

#include "platform/desktop/stream/NetworkStreams.h"

#include <mpv/client.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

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
// - The on_load_fail hook: an address our stream gave up because it is a
//   list of other addresses is opened again for what it is, by the one
//   reader that can read it: HLS and DASH by FFmpeg's, which fetches their
//   parts itself under the options above; a plain playlist by the engine's
//   playlist reader, whose entries come back through on_load one by one.
//
// The engine never follows a reference of its own accord (access-references
// is off): its edit lists, cue sheets, linked Matroska segments, archives and
// FFmpeg's nested opens would each open whatever they name (local files,
// inherited descriptors, raw sockets, capture devices), past on_load. Only
// the second opens above turn it on, for that file alone, with the reader
// forced, so that a body that changed in between is read as a playlist or a
// manifest or not at all.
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

    // For the on_load hook, given the address the engine is about to open
    // ("stream-open-filename"): the address it must open instead, or nothing
    // to leave it. Any thread.
    std::optional<std::string> addressToOpen(const std::string& address) const;

    // For the on_load_fail hook, given the address that failed: how to open
    // it again, or nothing for no second attempt. The caller sets each of
    // `fileOptions` as a file-local option, then the address, and continues
    // the hook. Any thread.
    struct Reopening {
        std::string address;
        std::vector<std::pair<std::string, std::string>> fileOptions;
    };
    std::optional<Reopening> reopeningAfterFailure(const std::string& address) const;

private:
    NetworkStreams streams_;
};

}  // namespace desktop
