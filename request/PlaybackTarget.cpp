/*
 * Turns a decoded request into an address and a start position: the address is tested first, then
 * the time, and a request that passes has its time clamped at zero.
 */
#include "request/PlaybackTarget.h"

#include <bit>
#include <cstdint>

std::optional<PlaybackTarget> checkPlaybackTarget(const Request& request)
{
    auto address = URL::URLWithString(request.url);
    if (!address) {
        return std::nullopt;
    }
    if (!address->scheme()) {
        return std::nullopt;
    }
    if (*address->scheme() != "https") {
        return std::nullopt;
    }
    if (!address->host()) {
        return std::nullopt;
    }
    if (address->user()) {
        return std::nullopt;
    }
    if (address->password()) {
        return std::nullopt;
    }
    if (!isFiniteTime(request.time)) {
        return std::nullopt;
    }
    return PlaybackTarget{std::move(*address), startPositionForTime(request.time)};
}

bool isFiniteTime(double time)
{
    constexpr std::uint64_t signBit = 0x8000000000000000ULL;
    constexpr std::uint64_t largestFinite = 0x7FEFFFFFFFFFFFFFULL;
    // With the sign cleared, infinity is 0x7FF0000000000000 and NaNs lie above it, so one integer
    // comparison rejects both.
    return (std::bit_cast<std::uint64_t>(time) & ~signBit) <= largestFinite;
}

double startPositionForTime(double time)
{
    // -3 gives 0; a NaN fails the comparison and gives 0 too.
    return (0.0 <= time) ? time : +0.0;
}

CMTime mediaTimeForStartPosition(double startPosition)
{
    return CMTimeMakeWithSeconds(startPosition, kStartPositionTimescale);
}
