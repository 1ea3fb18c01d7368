/*
 * Checks the conversion of seconds to a CMTime counted in 1/600 s, for the start position and for
 * CMTimeMakeWithSeconds itself. A table covers rounding and the upper limit; separate tests cover
 * negative zero, the lower limit and NaN.
 */
#include "request/PlaybackTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct MediaTimeCase {
    double seconds;
    CMTimeValue expectedValue;
};

// Units of 1/600 s, rounded to the nearest unit, halves away from zero, and
// clamped where the 64-bit count ends.
const MediaTimeCase kMediaTimeCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {42.5, 25500},
    {1.0 / 600, 1},
    {0.4 / 600, 0},
    {0.5 / 600, 1},
    {0.6 / 600, 1},
    {1.5 / 600, 2},
    {0.1, 60},
    {15372286728091292.0, 9223372036854774784},  // the last that fits, once scaled
    {15372286728091294.0, std::numeric_limits<CMTimeValue>::max()},  // the first that does not
    {1e300, std::numeric_limits<CMTimeValue>::max()},
    {std::numeric_limits<double>::max(), std::numeric_limits<CMTimeValue>::max()},
    {std::numeric_limits<double>::denorm_min(), 0},
};

TEST(MediaTime, SecondsBecomeUnitsOfOneSixHundredth)
{
    for (const auto& testCase : kMediaTimeCases) {
        // Near the limit doubles are coarse: 15372286728091292 * 600 rounds to 2^63 - 1024, which
        // fits, while the next double, 2 higher, gives at least 2^63 and is clamped.
        const CMTime time = mediaTimeForStartPosition(testCase.seconds);
        EXPECT_EQ(time.value, testCase.expectedValue) << testCase.seconds;
        EXPECT_EQ(time.timescale, 600) << testCase.seconds;
        EXPECT_NE(time.flags & kCMTimeFlags_Valid, 0U) << testCase.seconds;
    }
}

TEST(MediaTime, NegativeZeroStandsForTheSameInstantAsZero)
{
    EXPECT_EQ(CMTimeGetSeconds(mediaTimeForStartPosition(-0.0)), 0.0);
    // The integer count has a single zero, so the sign must vanish in the conversion.
    EXPECT_EQ(mediaTimeForStartPosition(-0.0), mediaTimeForStartPosition(0.0));
}

TEST(MediaTime, ClampedTimesAreMarkedRoundedAndStayInRange)
{
    const CMTime time = CMTimeMakeWithSeconds(-1e300, 600);
    EXPECT_EQ(time.value, std::numeric_limits<CMTimeValue>::min());
    // Clamping changes the value, so it counts as rounding; 42.5 * 600 is exactly 25500 and leaves
    // the flag clear.
    EXPECT_NE(time.flags & kCMTimeFlags_HasBeenRounded, 0U);
    EXPECT_EQ(CMTimeMakeWithSeconds(42.5, 600).flags & kCMTimeFlags_HasBeenRounded, 0U);
}

TEST(MediaTime, NaNIsInvalid)
{
    const CMTime time = CMTimeMakeWithSeconds(std::numeric_limits<double>::quiet_NaN(), 600);
    EXPECT_EQ(time.flags & kCMTimeFlags_Valid, 0U);
}

}  // namespace
