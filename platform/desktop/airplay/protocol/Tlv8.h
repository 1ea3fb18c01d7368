#pragma once

// The type-length-value format of HomeKit pairing bodies: one byte of type,
// one of length, then the value. A value longer than 255 bytes travels as
// consecutive items of the same type, every one but the last exactly 255
// bytes long; reading joins them again. Two distinct items of one type in a
// row are kept apart by an empty separator item (type 0xFF). Plain value; not
// shared across threads.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <cstdint>
#include <optional>
#include <vector>


namespace desktop::airplay {

class Tlv8 {
public:
    enum Type : std::uint8_t {
        Method = 0,
        Identifier = 1,
        Salt = 2,
        PublicKey = 3,
        Proof = 4,
        EncryptedData = 5,
        State = 6,
        Error = 7,
        BackOff = 8,
        Signature = 10,
        Flags = 19,
        Separator = 0xFF,
    };

    struct Item {
        std::uint8_t type = 0;
        Bytes value;
    };

    Tlv8& add(std::uint8_t type, ByteView value);
    Tlv8& add(std::uint8_t type, std::uint8_t value);

    [[nodiscard]] Bytes encode() const;
    // Nothing when an item's length runs past the end of the input.
    [[nodiscard]] static std::optional<Tlv8> decode(ByteView bytes);

    // The first item of the type; nullptr when there is none.
    const Bytes* find(std::uint8_t type) const;
    // A one-byte item (State, Error, Method, Flags) as a number; nothing when
    // absent or of another length.
    std::optional<std::uint8_t> byte(std::uint8_t type) const;
    // A little-endian number of up to 8 bytes (BackOff); nothing when absent
    // or longer.
    std::optional<std::uint64_t> number(std::uint8_t type) const;

    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace desktop::airplay
