/*
 * Builds, serialises and parses lists of typed byte values. Items collect in order through add();
 * encode() splits the long ones into fragments, and decode() does the reverse into a new list. The
 * lookups work on that list, so after decode() they see joined values, not fragments.
 */
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <algorithm>


namespace desktop::airplay {

namespace {
constexpr std::size_t fragmentLength = 255;
}

Tlv8& Tlv8::add(std::uint8_t type, ByteView value)
{
    items_.push_back(Item{type, Bytes(value.begin(), value.end())});
    return *this;
}

Tlv8& Tlv8::add(std::uint8_t type, std::uint8_t value)
{
    const std::uint8_t bytes[] = {value};
    return add(type, bytes);
}

Bytes Tlv8::encode() const
{
    Bytes output;
    const Item* previous = nullptr;
    for (const Item& item : items_) {
        // Without the separator, a 255-byte value followed by another of its type would be joined
        // to it on reading.
        if (previous != nullptr && previous->type == item.type) {
            output.push_back(Separator);
            output.push_back(0);
        }
        std::size_t at = 0;
        // Runs at least once, so an empty value still gets its two-byte header. 300 bytes give
        // fragments of 255 and 45; exactly 255 give one.
        do {
            const std::size_t length = std::min(fragmentLength, item.value.size() - at);
            output.push_back(item.type);
            output.push_back(static_cast<std::uint8_t>(length));
            output.insert(output.end(), item.value.begin() + static_cast<std::ptrdiff_t>(at),
                          item.value.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        } while (at < item.value.size());
        previous = &item;
    }
    return output;
}

std::optional<Tlv8> Tlv8::decode(ByteView bytes)
{
    Tlv8 decoded;
    // Whether the last item read was a full fragment that the next one of its
    // type continues.
    bool continues = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 2) {
            return std::nullopt;
        }
        const std::uint8_t type = bytes[at];
        const std::size_t length = bytes[at + 1];
        at += 2;
        if (bytes.size() - at < length) {
            return std::nullopt;
        }
        const ByteView value = bytes.subspan(at, length);
        at += length;
        // After 255 bytes the next item of the same type is appended; after 254 it starts an item
        // of its own. Separators stay in the list as items.
        if (continues && decoded.items_.back().type == type) {
            Bytes& joined = decoded.items_.back().value;
            joined.insert(joined.end(), value.begin(), value.end());
        } else {
            decoded.items_.push_back(Item{type, Bytes(value.begin(), value.end())});
        }
        continues = length == fragmentLength;
    }
    return decoded;
}

const Bytes* Tlv8::find(std::uint8_t type) const
{
    for (const Item& item : items_) {
        if (item.type == type) {
            return &item.value;
        }
    }
    return nullptr;
}

std::optional<std::uint8_t> Tlv8::byte(std::uint8_t type) const
{
    const Bytes* value = find(type);
    if (value == nullptr || value->size() != 1) {
        return std::nullopt;
    }
    return (*value)[0];
}

std::optional<std::uint64_t> Tlv8::number(std::uint8_t type) const
{
    const Bytes* value = find(type);
    if (value == nullptr || value->empty() || value->size() > 8) {
        return std::nullopt;
    }
    std::uint64_t result = 0;
    // Goes from the last byte, the most significant, to the first: 2C 01 gives 1, then 1 * 256 +
    // 44 = 300.
    for (std::size_t at = value->size(); at-- > 0;) {
        result = result << 8 | (*value)[at];
    }
    return result;
}

}  // namespace desktop::airplay
