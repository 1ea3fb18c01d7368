/*
 * Cuts plaintext into pieces of at most 1024 bytes and seals each as one frame under a nonce taken
 * from counter_. The frames of a call are returned together, to be sent in that order; if one
 * fails, none is returned and broken_ makes later calls fail.
 */
#include "platform/desktop/airplay/channel/HapFrameWriter.h"

#include "platform/desktop/airplay/crypto/Crypto.h"

#include <algorithm>
#include <array>
#include <limits>


namespace desktop::airplay {

std::optional<HapFrameWriter> HapFrameWriter::create(ByteView key)
{
    if (key.size() != chachaKeyLength) {
        return std::nullopt;
    }
    return HapFrameWriter(key);
}

std::optional<Bytes> HapFrameWriter::seal(ByteView plaintext)
{
    if (broken_) {
        return std::nullopt;
    }
    Bytes frames;
    // For 2500 bytes: 2500 / 1024 + 1 = 3 frames (1024, 1024, 452), each adding 2 + 16 bytes, so
    // 2554 in all. An exact multiple of 1024 reserves one frame's overhead too many.
    frames.reserve(plaintext.size() + (plaintext.size() / largestPlaintext + 1) * (2 + aeadTagLength));
    std::size_t at = 0;
    while (at < plaintext.size()) {
        const std::size_t length = std::min(largestPlaintext, plaintext.size() - at);
        const std::array<std::uint8_t, 2> header = {static_cast<std::uint8_t>(length & 0xFF),
                                                   static_cast<std::uint8_t>(length >> 8)};
        std::array<std::uint8_t, chachaNonceLength> nonce{};
        for (std::size_t index = 0; index < 8; ++index) {
            nonce[4 + index] = static_cast<std::uint8_t>(counter_ >> (8 * index));
        }
        const std::optional<Bytes> sealed =
            chacha20Poly1305Seal(key_.view(), nonce, header, plaintext.subspan(at, length));
        // A counter that wrapped would reuse a nonce.
        if (!sealed || counter_ == std::numeric_limits<std::uint64_t>::max()) {
            broken_ = true;
            return std::nullopt;
        }
        ++counter_;
        frames.insert(frames.end(), header.begin(), header.end());
        frames.insert(frames.end(), sealed->begin(), sealed->end());
        at += length;
    }
    return frames;
}

}  // namespace desktop::airplay
