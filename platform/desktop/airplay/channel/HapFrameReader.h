#pragma once

// The receiving half of an encrypted AirPlay connection (the frame layout is
// HapFrameWriter's). Bytes go in as they arrive, in pieces of any size;
// whole frames come out as plaintext, and a partial frame waits for the rest.
// The first bad frame (a tag that does not match, a length over 1024) breaks
// the reader for good: the stream cannot be trusted past it. Holds its key
// (wiped on destruction), counter and at most one partial frame; movable,
// not copyable; one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <cstdint>
#include <optional>
#include <variant>


namespace desktop::airplay {

class HapFrameReader {
public:
    enum class Error { BadTag, OversizeLength };
    // The plaintext of every frame completed by these bytes (possibly none).
    using Result = std::variant<Bytes, Error>;

    [[nodiscard]] static std::optional<HapFrameReader> create(ByteView key);

    [[nodiscard]] Result feed(ByteView bytes);

    // Bytes held back for a frame not yet complete.
    std::size_t pending() const { return pending_.size(); }

private:
    explicit HapFrameReader(ByteView key) : key_(key) {}

    SecretBytes key_;
    std::uint64_t counter_ = 0;
    Bytes pending_;
    std::optional<Error> broken_;
};

}  // namespace desktop::airplay
