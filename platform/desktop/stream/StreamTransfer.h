#pragma once

#include "platform/desktop/stream/ByteQueue.h"

#include <QByteArray>
#include <QNetworkReply>

#include <condition_variable>
#include <mutex>

namespace desktop {

// One request and what has arrived of it. The reply belongs to the network
// thread; the rest is shared under the mutex.
struct StreamTransfer {
    // Bytes held for the demuxer before the socket is left to fill: the
    // engine keeps its own cache, so this only smooths reads.
    static constexpr qsizetype kBufferCap = 4 * 1024 * 1024;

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
    void pull();
};

}  // namespace desktop
