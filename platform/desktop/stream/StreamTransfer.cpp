#include "platform/desktop/stream/StreamTransfer.h"

#include <algorithm>

namespace desktop {

void StreamTransfer::pull()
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

}  // namespace desktop
