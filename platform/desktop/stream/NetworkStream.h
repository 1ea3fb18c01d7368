#pragma once

#include "platform/desktop/engine/MediaFailure.h"
#include "platform/desktop/stream/StreamTransfer.h"

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace desktop {

class NetworkStreams;

// One stream of the engine's: an https address fetched by Qt Network, read by
// one of libmpv's demuxer threads through the stream callbacks, which block
// there; its requests live on the network thread (see NetworkStreams).
class NetworkStream {
public:
    NetworkStream(NetworkStreams& owner, QUrl url);

    ~NetworkStream();

    // Asks for the address from `offset` and waits for the final answer's head.
    bool request(qint64 offset);

    // The first bytes, without taking them.
    QByteArray peek(qsizetype length);

    QByteArray contentType() const;

    std::int64_t read(char* into, std::uint64_t length);

    // Moves buffered bytes out; `lock` holds the transfer's mutex.
    std::int64_t take(const std::shared_ptr<StreamTransfer>& transfer, std::unique_lock<std::mutex>& lock, char* into,
                      std::uint64_t length);

    std::int64_t seek(std::int64_t offset);

    // The length, or libmpv's "unsupported" when the server did not say.
    std::int64_t size() const;
    bool seekable() const { return seekable_; }

    // From another thread: ends any wait now and every read and seek after.
    void cancel();

private:
    void stop();

    NetworkStreams& owner_;
    const QUrl url_;
    // Replaced on the demuxer thread that reads; cancel() looks at it from
    // another thread.
    std::shared_ptr<StreamTransfer> current() const;
    void replace(std::shared_ptr<StreamTransfer> transfer);

    mutable std::mutex transferMutex_;
    std::shared_ptr<StreamTransfer> transfer_;
    std::atomic<bool> cancelled_{false};
    qint64 position_ = 0;
    qint64 size_ = -1;
    bool seekable_ = false;
};

}  // namespace desktop
