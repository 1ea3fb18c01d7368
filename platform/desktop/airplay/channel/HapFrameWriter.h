#pragma once

// The sending half of an encrypted AirPlay connection: plaintext in, frames
// out. Each frame is [plaintext length, u16 little-endian, at most 1024]
// [ChaCha20-Poly1305 ciphertext][16-byte tag], with the two length bytes as
// AAD and the nonce 4 zero bytes ‖ a 64-bit little-endian counter that starts
// at 0 and counts frames. Holds its key (wiped on destruction) and counter;
// movable, not copyable; one thread at a time.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <cstdint>
#include <optional>


namespace desktop::airplay {

class HapFrameWriter {
public:
    static constexpr std::size_t largestPlaintext = 1024;

    [[nodiscard]] static std::optional<HapFrameWriter> create(ByteView key);

    // The frames for `plaintext`, split at 1024 bytes; nothing on failure
    // (after which the writer refuses everything, as the counter is spent).
    [[nodiscard]] std::optional<Bytes> seal(ByteView plaintext);

private:
    explicit HapFrameWriter(ByteView key) : key_(key) {}

    SecretBytes key_;
    std::uint64_t counter_ = 0;
    bool broken_ = false;
};

}  // namespace desktop::airplay
