#pragma once

// Byte strings as the pairing code passes them around: owned (`Bytes`),
// borrowed (`ByteView`), and owned-and-secret (`SecretBytes`, in its own
// header). Plain values; no threading concerns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace desktop::airplay {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline Bytes concatenate(std::initializer_list<ByteView> parts)
{
    Bytes joined;
    for (const ByteView part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// Lower-case hex, two digits a byte.
std::string toHex(ByteView bytes);
// Either case; nothing on an odd length or a non-hex digit.
std::optional<Bytes> fromHex(std::string_view text);

}  // namespace desktop::airplay
