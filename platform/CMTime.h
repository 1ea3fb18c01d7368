#pragma once

#include <cstdint>

// A media time: value / timescale seconds.
using CMTimeValue = std::int64_t;
using CMTimeScale = std::int32_t;
using CMTimeFlags = std::uint32_t;

inline constexpr CMTimeFlags kCMTimeFlags_Valid = 1U << 0;
inline constexpr CMTimeFlags kCMTimeFlags_HasBeenRounded = 1U << 1;

struct CMTime {
    CMTimeValue value = 0;
    CMTimeScale timescale = 0;
    CMTimeFlags flags = 0;
    std::int64_t epoch = 0;
    friend bool operator==(const CMTime&, const CMTime&) = default;
};

// Seconds to whole units of 1/preferredTimescale, rounded to the nearest unit
// (halves away from zero). A value the 64-bit count cannot hold is clamped to
// the largest (or smallest) count rather than overflowing; NaN yields an
// invalid time. The timescale must be positive.
CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);

// value / timescale; 0 for an invalid time.
double CMTimeGetSeconds(CMTime time);
