#include "platform/desktop/stream/NetworkStreams.h"

#include "platform/desktop/stream/NetworkStream.h"
#include "platform/desktop/engine/Libmpv.h"
#include "platform/desktop/stream/TunnelProxy.h"

#include <QNetworkProxy>

#include <algorithm>
#include <cstring>
#include <optional>

namespace desktop {

namespace {

// What is looked at to recognise a manifest whose parts the demuxer fetches.
constexpr qsizetype kSniffBytes = 4096;

using Listing = NetworkStreams::Listing;

// The address after `protocol` "://" in `uri`, if `uri` is one of ours.
std::optional<const char*> ourAddress(const char* uri, const char* protocol)
{
    const std::string prefix = std::string(protocol) + "://";
    if (std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) {
        return std::nullopt;
    }
    return uri + prefix.size();
}

// Only an https address with a host is fetched; Qt's parser decides what the
// address is, in strict mode.
std::optional<QUrl> httpsAddress(const char* address)
{
    const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// What a body is, told by its media type or by how its text opens, for the
// formats the player follows: HLS and DASH (their parts fetched by the
// demuxer, under FFmpeg's options) and the plain playlists the engine reads
// (M3U, PLS, and the two INI-like kinds), whose entries come back through the
// policy one by one. Anything else is media, or nothing the player plays:
// an edit list or a cue sheet naming other files is not followed.
Listing listingOf(const QByteArray& contentType, const QByteArray& start)
{
    const QByteArray type = contentType.toLower();
    const QByteArray text = start.startsWith("\xEF\xBB\xBF") ? start.mid(3).trimmed() : start.trimmed();
    const QByteArray firstLine = text.left(text.indexOf('\n')).trimmed();
    if (type.startsWith("application/dash+xml") || text.contains("<MPD")) {
        return Listing::Dash;
    }
    if (type.startsWith("application/vnd.apple.mpegurl") || (firstLine == "#EXTM3U" && text.contains("#EXT-X-"))) {
        return Listing::Hls;
    }
    for (const char* playlist : {"audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl", "audio/x-scpls"}) {
        if (type.startsWith(playlist)) {
            return Listing::Playlist;
        }
    }
    const QByteArray header = firstLine.toLower();
    if (firstLine == "#EXTM3U" || header == "[playlist]" || firstLine == "[Reference]" ||
        header == "[internetshortcut]") {
        return Listing::Playlist;
    }
    return Listing::None;
}


}  // namespace



NetworkStreams::NetworkStreams(QObject* context, std::function<void(MediaFailure)> failed)
    : failureContext_(context), failed_(std::move(failed))
{
    context_ = new QObject;
    manager_ = new QNetworkAccessManager(context_);
    // Redirects and caching as each request says; nothing kept on disk.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Straight to the server, whatever proxy the environment or desktop names.
    manager_->setProxy(QNetworkProxy::NoProxy);
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("tormalune-network"));
    thread_.start();
    // The proxy's sockets belong to the network thread from the start.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            auto* proxy = new TunnelProxy(context_);
            QObject::connect(proxy, &TunnelProxy::refused, proxy, [this] { reportFailure(MediaFailure::NotSecure); });
            if (proxy->start()) {
                proxyAddress_ = proxy->address().toStdString();
            }
        },
        Qt::BlockingQueuedConnection);
}

NetworkStreams::~NetworkStreams()
{
    // Deferred deletions are delivered as the thread finishes: the manager and
    // any reply still there go on their own thread.
    context_->deleteLater();
    thread_.quit();
    thread_.wait();
}

bool NetworkStreams::registerWith(const Libmpv& library, mpv_handle* handle)
{
    return library.mpv_stream_cb_add_ro(handle, kProtocol, this, &NetworkStreams::open) >= 0 &&
           library.mpv_stream_cb_add_ro(handle, kPlaylistProtocol, this, &NetworkStreams::open) >= 0;
}

NetworkStreams::Listing NetworkStreams::listingAt(const std::string& address) const
{
    std::lock_guard lock(mutex_);
    const auto found = listings_.find(address);
    return found != listings_.end() ? found->second : Listing::None;
}

bool NetworkStreams::enlist(NetworkStream* stream)
{
    std::lock_guard lock(mutex_);
    live_.insert(stream);
    return !closing_;
}

void NetworkStreams::dismiss(NetworkStream* stream)
{
    std::lock_guard lock(mutex_);
    live_.erase(stream);
}

void NetworkStreams::cancelAll()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (NetworkStream* stream : live_) {
        stream->cancel();
    }
}

void NetworkStreams::reportFailure(MediaFailure failure)
{
    QMetaObject::invokeMethod(failureContext_.data(), [callback = failed_, failure] { callback(failure); });
}

void NetworkStreams::markListing(const std::string& address, Listing listing)
{
    std::lock_guard lock(mutex_);
    listings_[address] = listing;
}

// On a libmpv thread.
int NetworkStreams::open(void* self, char* uri, mpv_stream_cb_info* info)
{
    auto& streams = *static_cast<NetworkStreams*>(self);
    const std::optional<const char*> first = ourAddress(uri, kProtocol);
    const std::optional<const char*> address = first ? first : ourAddress(uri, kPlaylistProtocol);
    const std::optional<QUrl> url = address ? httpsAddress(*address) : std::nullopt;
    if (!url) {
        // Reached only through a playlist's entry or a part an engine reader
        // named: said as the rule's refusal, which ends playback.
        streams.reportFailure(MediaFailure::NotSecure);
        return MPV_ERROR_LOADING_FAILED;
    }
    auto stream = std::make_unique<NetworkStream>(streams, *url);
    if (!stream->request(0)) {
        return MPV_ERROR_LOADING_FAILED;
    }
    if (first) {
        const Listing listing = listingOf(stream->contentType(), stream->peek(kSniffBytes));
        if (listing != Listing::None) {
            streams.markListing(uri, listing);
            return MPV_ERROR_LOADING_FAILED;
        }
    }
    const bool seekable = stream->seekable();
    info->cookie = stream.release();
    info->read_fn = [](void* cookie, char* into, std::uint64_t length) {
        return static_cast<NetworkStream*>(cookie)->read(into, length);
    };
    // Seekable only if the server takes ranges: libmpv counts a stream with a
    // seek callback as seekable, and FFmpeg's MP4 reader then skips the media
    // data by seeking instead of reading past it, which a server without
    // ranges (chunked, or a length-less answer) cannot serve; nothing played.
    if (seekable) {
        info->seek_fn = [](void* cookie, std::int64_t offset) { return static_cast<NetworkStream*>(cookie)->seek(offset); };
    }
    info->size_fn = [](void* cookie) { return static_cast<NetworkStream*>(cookie)->size(); };
    info->cancel_fn = [](void* cookie) { static_cast<NetworkStream*>(cookie)->cancel(); };
    info->close_fn = [](void* cookie) { delete static_cast<NetworkStream*>(cookie); };
    return 0;
}

}  // namespace desktop
