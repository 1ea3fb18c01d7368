/*
 * Turns an encrypted byte stream back into plaintext. feed() appends to pending_, opens every
 * whole frame in order with a nonce built from counter_, and keeps the unfinished rest for the
 * next call. An error is stored in broken_, and every later call returns it.
 */
#include "platform/desktop/airplay/channel/HapFrameReader.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"

#include <array>
#include <limits>


namespace desktop::airplay {

std::optional<HapFrameReader> HapFrameReader::create(ByteView key)
{
    if (key.size() != chachaKeyLength) {
        return std::nullopt;
    }
    return HapFrameReader(key);
}

HapFrameReader::Result HapFrameReader::feed(ByteView bytes)
{
    if (broken_) {
        return *broken_;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    Bytes plaintext;
    std::size_t at = 0;
    while (pending_.size() - at >= 2) {
        // Little-endian: bytes 0x2C 0x01 give 44 + 256 = 300, so the whole frame is 2 + 300 + 16 =
        // 318 bytes.
        const std::size_t length = pending_[at] | static_cast<std::size_t>(pending_[at + 1]) << 8;
        if (length > HapFrameWriter::largestPlaintext) {
            broken_ = Error::OversizeLength;
            pending_.clear();
            return *broken_;
        }
        const std::size_t frameLength = 2 + length + aeadTagLength;
        if (pending_.size() - at < frameLength) {
            break;
        }
        std::array<std::uint8_t, chachaNonceLength> nonce{};
        for (std::size_t index = 0; index < 8; ++index) {
            nonce[4 + index] = static_cast<std::uint8_t>(counter_ >> (8 * index));
        }
        const ByteView frame(pending_.data() + at, frameLength);
        const std::optional<SecretBytes> opened =
            chacha20Poly1305Open(key_.view(), nonce, frame.first(2), frame.subspan(2));
        // The counter steps once per opened frame, in step with the sender's. On failure,
        // plaintext already opened in this call is dropped too.
        if (!opened || counter_ == std::numeric_limits<std::uint64_t>::max()) {
            broken_ = Error::BadTag;
            pending_.clear();
            return *broken_;
        }
        ++counter_;
        plaintext.insert(plaintext.end(), opened->view().begin(), opened->view().end());
        at += frameLength;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return plaintext;
}

}  // namespace desktop::airplay
