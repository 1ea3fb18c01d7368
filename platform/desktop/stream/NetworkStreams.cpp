#include "platform/desktop/stream/NetworkStreams.h"

#include "platform/desktop/stream/ByteQueue.h"
#include "platform/desktop/engine/Libmpv.h"
#include "platform/desktop/stream/TunnelProxy.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <optional>

namespace desktop {

namespace {

constexpr int kMaximumRedirects = 5;
// Bytes held for the demuxer before the socket is left to fill: the engine
// keeps its own cache, so this only smooths reads.
constexpr qsizetype kBufferCap = 4 * 1024 * 1024;
constexpr qint64 kReplyBufferBytes = 1024 * 1024;
// No byte for this long ends a transfer, as libmpv's own network timeout does.
constexpr int kTransferTimeoutMilliseconds = 60000;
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

// What a failed request means for the person watching. `started` says
// whether the answer had begun to arrive.
MediaFailure failureOf(QNetworkReply::NetworkError error, bool started)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::OperationCanceledError:
        return MediaFailure::None;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return MediaFailure::NotSecure;
    case QNetworkReply::SslHandshakeFailedError:
        return MediaFailure::CertificateNotTrusted;
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return MediaFailure::NotFound;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return MediaFailure::CannotConnect;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
        return started ? MediaFailure::ConnectionLost : MediaFailure::CannotConnect;
    default:
        return MediaFailure::ServerRefused;
    }
}

}  // namespace

// One request and what has arrived of it. The reply belongs to the network
// thread; the rest is shared under the mutex.
struct NetworkStreams::Transfer {
    std::mutex mutex;
    std::condition_variable changed;
    ByteQueue buffer;
    bool headers = false;  // the final answer's head is in (redirects done)
    bool finished = false;  // the reply has ended: every byte has left the socket
    // Finished, and every byte the reply holds is in the buffer: nothing more
    // will come. A reply finishes with up to its read buffer's worth still in
    // it, which a full buffer has no room for yet: the end of the media.
    bool drained = false;
    bool failed = false;
    bool refused = false;  // by the rule: a redirect off https, or too many
    int status = 0;
    QByteArray contentType;
    QByteArray contentRange;
    QByteArray acceptRanges;
    qint64 contentLength = -1;

    QNetworkReply* reply = nullptr;  // network thread only

    // Network thread: moves what the reply holds into the buffer, up to the cap.
    void pull()
    {
        if (reply == nullptr) {
            return;
        }
        std::lock_guard lock(mutex);
        const qint64 room = kBufferCap - buffer.size();
        if (room > 0 && reply->bytesAvailable() > 0) {
            // Sized exactly: QIODevice::read(qint64) rounds its allocation up
            // to a power of two, which held up to twice the cap in memory.
            QByteArray piece(std::min(room, reply->bytesAvailable()), Qt::Uninitialized);
            piece.resize(std::max<qint64>(0, reply->read(piece.data(), piece.size())));
            buffer.append(std::move(piece));
        }
        drained = finished && reply->bytesAvailable() <= 0;
        changed.notify_all();
    }
};

class NetworkStreams::Stream {
public:
    Stream(NetworkStreams& owner, QUrl url) : owner_(owner), url_(std::move(url))
    {
        if (!owner_.enlist(this)) {
            cancelled_ = true;
        }
    }

    ~Stream()
    {
        owner_.dismiss(this);
        stop();
    }

    // Asks for the address from `offset` and waits for the final answer's head.
    bool request(qint64 offset)
    {
        stop();
        auto transfer = std::make_shared<Transfer>();
        replace(transfer);
        QNetworkRequest request(url_);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaximumRedirects);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(kTransferTimeoutMilliseconds);
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
        QNetworkAccessManager* manager = owner_.manager();
        NetworkStreams* owner = &owner_;
        QMetaObject::invokeMethod(owner_.context(), [transfer, request, manager, owner] {
            QNetworkReply* reply = manager->get(request);
            reply->setReadBufferSize(kReplyBufferBytes);
            transfer->reply = reply;
            const auto head = [transfer, reply] {
                std::lock_guard lock(transfer->mutex);
                if (transfer->headers) {
                    return;
                }
                // A redirect's own head comes first; the policy decides whether
                // its target is asked next or the reply fails.
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (!status.isValid() || (status.toInt() >= 300 && status.toInt() < 400)) {
                    return;
                }
                transfer->headers = true;
                transfer->status = status.toInt();
                transfer->contentType = reply->rawHeader("Content-Type");
                transfer->contentRange = reply->rawHeader("Content-Range");
                transfer->acceptRanges = reply->rawHeader("Accept-Ranges");
                bool known = false;
                const qint64 length = reply->rawHeader("Content-Length").toLongLong(&known);
                transfer->contentLength = known ? length : -1;
                transfer->changed.notify_all();
            };
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, head);
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, head] {
                head();
                transfer->pull();
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [transfer, reply, head, owner] {
                if (reply->error() == QNetworkReply::NoError) {
                    head();
                }
                const bool refused = reply->error() == QNetworkReply::InsecureRedirectError ||
                                     reply->error() == QNetworkReply::TooManyRedirectsError;
                bool started = false;
                {
                    std::lock_guard lock(transfer->mutex);
                    started = transfer->headers;
                }
                const MediaFailure failure = failureOf(reply->error(), started);
                if (failure != MediaFailure::None) {
                    owner->reportFailure(failure);
                }
                {
                    std::lock_guard lock(transfer->mutex);
                    transfer->refused = refused;
                    transfer->finished = true;
                    transfer->failed = reply->error() != QNetworkReply::NoError;
                }
                transfer->pull();
            });
        });
        std::unique_lock lock(transfer->mutex);
        transfer->changed.wait(lock, [&] { return transfer->headers || transfer->finished || cancelled_; });
        if (!cancelled_ && transfer->headers && (transfer->status < 200 || transfer->status >= 300)) {
            // Said now: once the stream gives up, the reply is cancelled and
            // would only report that.
            owner_.reportFailure(transfer->status == 404 || transfer->status == 410 ? MediaFailure::NotFound
                                                                                      : MediaFailure::ServerRefused);
        }
        if (cancelled_ || !transfer->headers || transfer->status < 200 || transfer->status >= 300) {
            return false;
        }
        // A range answer must start where it was asked to.
        if (transfer->status == 206) {
            const QByteArray range = transfer->contentRange.trimmed();
            const qsizetype dash = range.indexOf('-');
            const qsizetype slash = range.indexOf('/');
            bool valid = false;
            const qint64 start = range.startsWith("bytes ") && dash > 6 ? range.mid(6, dash - 6).toLongLong(&valid) : -1;
            if (!valid || start != offset) {
                return false;
            }
            seekable_ = true;
            bool known = false;
            const qint64 total = slash > 0 ? range.mid(slash + 1).toLongLong(&known) : -1;
            if (known) {
                size_ = total;
            }
        } else if (offset != 0) {
            return false;
        } else {
            seekable_ = transfer->acceptRanges.trimmed().toLower() == "bytes";
            size_ = transfer->contentLength;
        }
        position_ = offset;
        return true;
    }

    // The first bytes, without taking them.
    QByteArray peek(qsizetype length)
    {
        const std::shared_ptr<Transfer> transfer = current();
        std::unique_lock lock(transfer->mutex);
        transfer->changed.wait(lock, [&] {
            return transfer->buffer.size() >= length || transfer->drained || cancelled_;
        });
        return transfer->buffer.first(length);
    }

    QByteArray contentType() const
    {
        const std::shared_ptr<Transfer> transfer = current();
        std::lock_guard lock(transfer->mutex);
        return transfer->contentType;
    }

    std::int64_t read(char* into, std::uint64_t length)
    {
        for (bool resumed = false;; resumed = true) {
            const std::shared_ptr<Transfer> transfer = current();
            if (transfer == nullptr) {
                return -1;
            }
            std::unique_lock lock(transfer->mutex);
            transfer->changed.wait(lock, [&] { return !transfer->buffer.isEmpty() || transfer->drained || cancelled_; });
            if (cancelled_) {
                return -1;
            }
            if (!transfer->buffer.isEmpty()) {
                return take(transfer, lock, into, length);
            }
            if (!transfer->failed) {
                return 0;
            }
            // A transfer that broke off (the timeout while playback was
            // paused and nothing was read, a dropped connection) is asked
            // again from where it stopped, once, if the server takes ranges.
            // One the rule refused is not.
            if (resumed || transfer->refused || !seekable_) {
                return -1;
            }
            lock.unlock();
            if (!request(position_)) {
                return -1;
            }
        }
    }

    // Moves buffered bytes out; `lock` holds the transfer's mutex.
    std::int64_t take(const std::shared_ptr<Transfer>& transfer, std::unique_lock<std::mutex>& lock, char* into,
                      std::uint64_t length)
    {
        const qsizetype count = transfer->buffer.take(
            into, static_cast<qsizetype>(std::min<std::uint64_t>(length, static_cast<std::uint64_t>(kBufferCap))));
        position_ += count;
        if (transfer->buffer.size() < kBufferCap / 2 && !transfer->drained) {
            lock.unlock();
            QMetaObject::invokeMethod(owner_.context(), [transfer] { transfer->pull(); });
        }
        return count;
    }

    std::int64_t seek(std::int64_t offset)
    {
        if (cancelled_) {
            return MPV_ERROR_GENERIC;
        }
        if (offset == position_) {
            return offset;
        }
        if (!seekable_) {
            return MPV_ERROR_UNSUPPORTED;
        }
        return request(offset) ? offset : static_cast<std::int64_t>(MPV_ERROR_GENERIC);
    }

    std::int64_t size() const { return size_ >= 0 ? size_ : static_cast<std::int64_t>(MPV_ERROR_UNSUPPORTED); }
    bool seekable() const { return seekable_; }

    // From another thread: ends any wait now and every read and seek after.
    void cancel()
    {
        cancelled_ = true;
        if (const std::shared_ptr<Transfer> transfer = current()) {
            std::lock_guard lock(transfer->mutex);
            transfer->changed.notify_all();
        }
    }

private:
    void stop()
    {
        std::shared_ptr<Transfer> transfer = current();
        replace(nullptr);
        if (transfer != nullptr) {
            QMetaObject::invokeMethod(owner_.context(), [transfer] {
                if (transfer->reply != nullptr) {
                    QObject::disconnect(transfer->reply, nullptr, transfer->reply, nullptr);
                    transfer->reply->abort();
                    transfer->reply->deleteLater();
                    transfer->reply = nullptr;
                }
            });
        }
    }

    NetworkStreams& owner_;
    const QUrl url_;
    // Replaced on the demuxer thread that reads; cancel() looks at it from
    // another thread.
    std::shared_ptr<Transfer> current() const
    {
        std::lock_guard lock(transferMutex_);
        return transfer_;
    }
    void replace(std::shared_ptr<Transfer> transfer)
    {
        std::lock_guard lock(transferMutex_);
        transfer_ = std::move(transfer);
    }

    mutable std::mutex transferMutex_;
    std::shared_ptr<Transfer> transfer_;
    std::atomic<bool> cancelled_{false};
    qint64 position_ = 0;
    qint64 size_ = -1;
    bool seekable_ = false;
};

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

bool NetworkStreams::enlist(Stream* stream)
{
    std::lock_guard lock(mutex_);
    live_.insert(stream);
    return !closing_;
}

void NetworkStreams::dismiss(Stream* stream)
{
    std::lock_guard lock(mutex_);
    live_.erase(stream);
}

void NetworkStreams::cancelAll()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (Stream* stream : live_) {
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
    auto stream = std::make_unique<Stream>(streams, *url);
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
        return static_cast<Stream*>(cookie)->read(into, length);
    };
    // Seekable only if the server takes ranges: libmpv counts a stream with a
    // seek callback as seekable, and FFmpeg's MP4 reader then skips the media
    // data by seeking instead of reading past it, which a server without
    // ranges (chunked, or a length-less answer) cannot serve; nothing played.
    if (seekable) {
        info->seek_fn = [](void* cookie, std::int64_t offset) { return static_cast<Stream*>(cookie)->seek(offset); };
    }
    info->size_fn = [](void* cookie) { return static_cast<Stream*>(cookie)->size(); };
    info->cancel_fn = [](void* cookie) { static_cast<Stream*>(cookie)->cancel(); };
    info->close_fn = [](void* cookie) { delete static_cast<Stream*>(cookie); };
    return 0;
}

}  // namespace desktop
