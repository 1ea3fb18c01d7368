#include "platform/NSFileHandle.h"

#include "platform/internal/StandardInput.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

NSFileHandle NSFileHandle::fileHandleWithStandardInput()
{
    return NSFileHandle(platform::internal::standardInputFileDescriptor());
}

std::optional<NSData> NSFileHandle::readDataToEndOfFile(std::size_t maximumLength) const
{
    if (fileDescriptor_ < 0) {
        return std::nullopt;
    }
    NSData data;
    // Past the kept bytes, input lands here and is dropped.
    std::array<char, 64 * 1024> scratch;
    const int terminationDescriptor = platform::internal::terminationRequestFileDescriptor();
    std::array<pollfd, 2> watched{pollfd{fileDescriptor_, POLLIN, 0}, pollfd{terminationDescriptor, POLLIN, 0}};
    const nfds_t watchedCount = terminationDescriptor >= 0 ? 2 : 1;

    bool draining = false;
    for (;;) {
        if (!draining && data.bytes.size() >= maximumLength) {
            // From here on the input is only discarded. A larger pipe buffer
            // lets the writer run ahead instead of switching with us every 64
            // KiB: draining a gibibyte runs about twice as fast. Not a pipe, or
            // not allowed: no matter.
            draining = true;
            fcntl(fileDescriptor_, F_SETPIPE_SZ, 1 << 20);
        }
        // Waiting in poll rather than in read lets a termination request end
        // the wait, and copes with a non-blocking descriptor.
        if (poll(watched.data(), watchedCount, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (watchedCount == 2 && (watched[1].revents & POLLIN) != 0) {
            return std::nullopt;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        if ((watched[0].revents & POLLNVAL) != 0) {
            return std::nullopt;
        }

        char* target = scratch.data();
        std::size_t capacity = scratch.size();
        const std::size_t kept = data.bytes.size();
        if (kept < maximumLength) {
            const std::size_t room = maximumLength - kept;
            data.bytes.resize(kept + std::min(room, scratch.size()));
            target = data.bytes.data() + kept;
            capacity = data.bytes.size() - kept;
        }
        const ssize_t count = read(fileDescriptor_, target, capacity);
        if (target != scratch.data()) {
            data.bytes.resize(kept + static_cast<std::size_t>(count > 0 ? count : 0));
        }
        if (count == 0) {
            return data;
        }
        if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return std::nullopt;
        }
    }
}
