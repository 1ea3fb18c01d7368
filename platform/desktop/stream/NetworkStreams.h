#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include "platform/desktop/engine/MediaFailure.h"

#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <string>

#include <mpv/stream_cb.h>

namespace desktop {

struct Libmpv;
class NetworkStream;
class TunnelProxy;

// The engine's HTTPS client: every byte of media the engine reads from the
// network in a stream of its own comes through here, from Qt Network rather
// than FFmpeg's HTTP client, because FFmpeg 5.1 follows a redirect from https
// to plain http (its protocol whitelist names the transport, and plain http
// and TLS both run over "tcp") and has no setting that stops it.
//
// Qt Network holds each request, redirects included, to the rule: https
// only, certificates verified against the system's store, at most five
// redirects, none to a less safe scheme (NoLessSafeRedirectPolicy). Seeking
// asks again with a byte range, under the same rule.
//
// Threads: the streams' callbacks run on libmpv's demuxer threads and block
// there; the requests live on a thread of our own with its own event loop,
// which also runs the proxy for the demuxer's own fetches (TunnelProxy).
class NetworkStreams final {
public:
    // The protocol that libmpv's streams are opened under: "tormalune://" and
    // then the address as it was given.
    static constexpr const char* kProtocol = "tormalune";
    // The same, for the second open of an address found to be a playlist,
    // which the engine then reads with its playlist reader alone (see
    // StreamPolicy): it is not looked at again.
    static constexpr const char* kPlaylistProtocol = "tormalune-list";

    // What the first open of an address found its body to be, when it is a
    // list of other addresses rather than media: the engine cannot follow
    // references by itself (they could lead anywhere), so the stream gives
    // such an address up and the policy opens it again for what it is.
    enum class Listing { None, Playlist, Hls, Dash };

    // `failed` is called on `context`'s thread each time a fetch fails, with
    // why: NotSecure when the rule refused it (a redirect to anything but
    // https, or too many redirects), here or in the proxy; otherwise what the
    // network said (not found, certificate not trusted, no connection, ...).
    NetworkStreams(QObject* context, std::function<void(MediaFailure)> failed);
    // After the core that used them is destroyed (its streams are closed).
    ~NetworkStreams();

    // Registers the protocol with the core. On the thread that starts it.
    bool registerWith(const Libmpv& library, mpv_handle* handle);

    // Ends every wait of every stream, an open under way included (libmpv
    // cannot cancel an open), and fails every stream from now on. Before the
    // core is destroyed; any thread.
    void cancelAll();

    // The address of the proxy for the demuxer's own fetches (TunnelProxy);
    // empty if it could not listen. Any thread.
    const std::string& proxyAddress() const { return proxyAddress_; }

    // Whether the stream for `address` (a kProtocol address) opened, found a
    // playlist or a manifest whose parts are fetched one by one (HLS or
    // DASH), and so gave up the address for that. Any thread.
    Listing listingAt(const std::string& address) const;

    // Internals shared with the stream callbacks.
    QObject* context() const { return context_; }
    QNetworkAccessManager* manager() const { return manager_; }
    void markListing(const std::string& address, Listing listing);
    // Any thread.
    void reportFailure(MediaFailure failure);
    bool enlist(NetworkStream* stream);
    void dismiss(NetworkStream* stream);

private:
    static int open(void* self, char* uri, mpv_stream_cb_info* info);

    QThread thread_;
    QObject* context_ = nullptr;            // lives on thread_
    QNetworkAccessManager* manager_ = nullptr;  // child of context_
    std::string proxyAddress_;

    QPointer<QObject> failureContext_;
    std::function<void(MediaFailure)> failed_;

    mutable std::mutex mutex_;
    std::map<std::string, Listing> listings_;
    std::set<NetworkStream*> live_;
    bool closing_ = false;
};

}  // namespace desktop
