/*
 * Converts between floating-point seconds and whole counts of a timescale. Input that cannot be
 * converted gives a time without the valid flag, which the reverse conversion reads as 0.
 */
#include "platform/CMTime.h"

#include <cmath>
#include <limits>

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0) {
        return CMTime{};
    }
    const double units = seconds * preferredTimescale;
    const double rounded = std::round(units);
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    CMTime time{0, preferredTimescale, kCMTimeFlags_Valid, 0};
    // The upper test includes 2^63, one past the largest count; the lower one excludes -2^63,
    // which still fits.
    if (rounded >= limit) {
        time.value = std::numeric_limits<CMTimeValue>::max();
        time.flags |= kCMTimeFlags_HasBeenRounded;
    } else if (rounded < -limit) {
        time.value = std::numeric_limits<CMTimeValue>::min();
        time.flags |= kCMTimeFlags_HasBeenRounded;
    } else {
        time.value = static_cast<CMTimeValue>(rounded);
        // For example, 1.26 s at timescale 10 is 12.6 units, stored as 13 and flagged.
        if (rounded != units) {
            time.flags |= kCMTimeFlags_HasBeenRounded;
        }
    }
    return time;
}

double CMTimeGetSeconds(CMTime time)
{
    if ((time.flags & kCMTimeFlags_Valid) == 0 || time.timescale <= 0) {
        return 0;
    }
    return static_cast<double>(time.value) / time.timescale;
}
