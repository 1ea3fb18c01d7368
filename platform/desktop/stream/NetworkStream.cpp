/*
 * Gives blocking reads over an HTTP download, with sizes and errors in the form libmpv expects.
 * The calling side waits on a transfer's condition variable while the network reply lives and is
 * handled in the thread of owner_.context(). request() must succeed first; read() then empties the
 * transfer's buffer, and a seek or a broken connection starts a new transfer at another offset.
 * Each request has its own StreamTransfer, shared between the stream and the tasks it posts, so
 * neither side has to wait for the other to let go.
 */
#include "platform/desktop/stream/NetworkStream.h"

#include "platform/desktop/stream/NetworkStreams.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <mpv/client.h>

namespace desktop {

namespace {

constexpr int kMaximumRedirects = 5;
// Qt stops reading from the socket while the reply holds this much unread, so a slow reader holds
// the server back and memory does not grow.
constexpr qint64 kReplyBufferBytes = 1024 * 1024;
// No byte for this long ends a transfer, as libmpv's own network timeout does.
constexpr int kTransferTimeoutMilliseconds = 60000;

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
        // The same error reads differently by time: before the headers the server was not reached,
        // after them a running transfer broke.
        return started ? MediaFailure::ConnectionLost : MediaFailure::CannotConnect;
    default:
        return MediaFailure::ServerRefused;
    }
}

}  // namespace

NetworkStream::NetworkStream(NetworkStreams& owner, QUrl url) : owner_(owner), url_(std::move(url))
{
    // A stream the owner does not take starts out cancelled, so its waits end at once and read()
    // and seek() return errors.
    if (!owner_.enlist(this)) {
        cancelled_ = true;
    }
}

NetworkStream::~NetworkStream()
{
    owner_.dismiss(this);
    stop();
}

// Blocks until the final headers arrive, the transfer ends or the stream is cancelled. Call it
// from a thread other than that of owner_.context(), whose event loop has to run for the wait to
// end. position_ moves only on success.
bool NetworkStream::request(qint64 offset)
{
    stop();
    auto transfer = std::make_shared<StreamTransfer>();
    // Put in place before the wait, so that cancel() finds this transfer and can wake it. A cancel
    // that came earlier is seen in cancelled_ by the wait itself.
    replace(transfer);
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    // Sent even for offset 0: a 206 to "bytes=0-" shows that the server takes ranges, and so that
    // seeking will work.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    QNetworkAccessManager* manager = owner_.manager();
    NetworkStreams* owner = &owner_;
    // Captures no `this`, since the stream may be gone before the task or a later signal runs. The
    // owner is held as a plain pointer and has to outlive the reply.
    QMetaObject::invokeMethod(owner_.context(), [transfer, request, manager, owner] {
        QNetworkReply* reply = manager->get(request);
        reply->setReadBufferSize(kReplyBufferBytes);
        transfer->reply = reply;
        // Runs from several signals; the first call that sees a final status fills in the fields,
        // and later ones return at once.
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
            // -1 stands for a length the server did not give, as with a chunked answer; size()
            // then reports it as unsupported.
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
                // Only after success: a request that failed before its headers must leave
                // `headers` false, so that request() returns false and failureOf() sees it had not
                // started.
                head();
            }
            const bool refused = reply->error() == QNetworkReply::InsecureRedirectError ||
                                 reply->error() == QNetworkReply::TooManyRedirectsError;
            // The flag is copied out so the lock is not held during reportFailure(). That call
            // comes before `finished` is set, so the failure has been reported by the time a
            // waiter sees the end.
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
        // A total of "*" is not a number, and size_ keeps what an earlier answer gave.
        if (known) {
            size_ = total;
        }
    } else if (offset != 0) {
        // The server ignored the range and is sending from byte 0; taking these bytes as starting
        // at `offset` would give the wrong data.
        return false;
    } else {
        seekable_ = transfer->acceptRanges.trimmed().toLower() == "bytes";
        size_ = transfer->contentLength;
    }
    position_ = offset;
    return true;
}

// Needs an earlier request(), as it uses the current transfer directly. The bytes stay in the
// buffer and read() returns them again; fewer than `length` come back when the transfer ends or is
// cancelled first.
QByteArray NetworkStream::peek(qsizetype length)
{
    const std::shared_ptr<StreamTransfer> transfer = current();
    std::unique_lock lock(transfer->mutex);
    transfer->changed.wait(lock, [&] {
        return transfer->buffer.size() >= length || transfer->drained || cancelled_;
    });
    return transfer->buffer.first(length);
}

QByteArray NetworkStream::contentType() const
{
    const std::shared_ptr<StreamTransfer> transfer = current();
    std::lock_guard lock(transfer->mutex);
    return transfer->contentType;
}

// Returns the bytes copied, which may be fewer than asked, 0 at the end of the data, or -1 on
// failure or cancel.
std::int64_t NetworkStream::read(char* into, std::uint64_t length)
{
    for (bool resumed = false;; resumed = true) {
        const std::shared_ptr<StreamTransfer> transfer = current();
        if (transfer == nullptr) {
            return -1;
        }
        std::unique_lock lock(transfer->mutex);
        transfer->changed.wait(lock, [&] { return !transfer->buffer.isEmpty() || transfer->drained || cancelled_; });
        if (cancelled_) {
            return -1;
        }
        // Comes before the look at `failed`, so what arrived before a break is still played out.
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
        // request() may wait long for new headers, and the old reply's finished handler may need
        // this mutex meanwhile.
        lock.unlock();
        // position_ counts the bytes handed out, so after 1000 of them the new request asks for
        // "bytes=1000-" and nothing is skipped or repeated.
        if (!request(position_)) {
            return -1;
        }
    }
}

std::int64_t NetworkStream::take(const std::shared_ptr<StreamTransfer>& transfer, std::unique_lock<std::mutex>& lock,
                                 char* into, std::uint64_t length)
{
    // Compared as unsigned 64-bit values before the cast, so a huge `length` cannot turn negative.
    const qsizetype count = transfer->buffer.take(
        into, static_cast<qsizetype>(std::min<std::uint64_t>(length, static_cast<std::uint64_t>(StreamTransfer::kBufferCap))));
    position_ += count;
    // More is asked for only below half full, which spares posting a task for each small read.
    if (transfer->buffer.size() < StreamTransfer::kBufferCap / 2 && !transfer->drained) {
        lock.unlock();
        QMetaObject::invokeMethod(owner_.context(), [transfer] { transfer->pull(); });
    }
    return count;
}

std::int64_t NetworkStream::size() const
{
    return size_ >= 0 ? size_ : static_cast<std::int64_t>(MPV_ERROR_UNSUPPORTED);
}

std::int64_t NetworkStream::seek(std::int64_t offset)
{
    if (cancelled_) {
        return MPV_ERROR_GENERIC;
    }
    // Staying in place keeps the running transfer and its buffer. Any other target starts a new
    // request, even one whose bytes are already buffered.
    if (offset == position_) {
        return offset;
    }
    if (!seekable_) {
        return MPV_ERROR_UNSUPPORTED;
    }
    return request(offset) ? offset : static_cast<std::int64_t>(MPV_ERROR_GENERIC);
}

void NetworkStream::cancel()
{
    // Set before the notify, which is made under the transfer's mutex: a waiter either sees the
    // flag when it checks or is already waiting and gets woken.
    cancelled_ = true;
    if (const std::shared_ptr<StreamTransfer> transfer = current()) {
        std::lock_guard lock(transfer->mutex);
        transfer->changed.notify_all();
    }
}

void NetworkStream::stop()
{
    std::shared_ptr<StreamTransfer> transfer = current();
    replace(nullptr);
    if (transfer != nullptr) {
        // The reply may be touched only in its own thread, so the abort is posted there. Tasks run
        // in the order posted, so the one that creates the reply has run before this.
        QMetaObject::invokeMethod(owner_.context(), [transfer] {
            if (transfer->reply != nullptr) {
                // The handlers use the reply as both sender and receiver, so this cuts them all;
                // otherwise abort() would run the finished handler.
                QObject::disconnect(transfer->reply, nullptr, transfer->reply, nullptr);
                transfer->reply->abort();
                transfer->reply->deleteLater();
                transfer->reply = nullptr;
            }
        });
    }
}

// Returns a shared copy, so the transfer stays alive for the caller even if another thread
// replaces it straight after.
std::shared_ptr<StreamTransfer> NetworkStream::current() const
{
    std::lock_guard lock(transferMutex_);
    return transfer_;
}

void NetworkStream::replace(std::shared_ptr<StreamTransfer> transfer)
{
    std::lock_guard lock(transferMutex_);
    transfer_ = std::move(transfer);
}

}  // namespace desktop
