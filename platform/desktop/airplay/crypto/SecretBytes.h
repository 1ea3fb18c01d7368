#pragma once

// Bytes that must not outlive their use in the clear: keys, session secrets,
// the PIN, SRP's private values. The storage is wiped (OPENSSL_cleanse, which
// the optimiser may not drop) when the value is destroyed, moved from or
// reassigned. Copying is allowed but explicit through `copy()`, so that a
// secret is not duplicated by accident. Plain value; not shared across threads.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <openssl/crypto.h>

#include <utility>


namespace desktop::airplay {

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    explicit SecretBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // Takes the buffer over; the caller's vector is left empty.
    explicit SecretBytes(Bytes&& bytes) : bytes_(std::move(bytes)) { bytes.clear(); }

    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept
    {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
            other.bytes_.clear();
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    [[nodiscard]] SecretBytes copy() const { return SecretBytes(view()); }

    ByteView view() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Shrinks without reallocating, so nothing is left behind in freed memory.
    void truncate(std::size_t size)
    {
        if (size < bytes_.size()) {
            OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }

    void wipe()
    {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
        bytes_.clear();
    }

private:
    Bytes bytes_;
};

}  // namespace desktop::airplay
