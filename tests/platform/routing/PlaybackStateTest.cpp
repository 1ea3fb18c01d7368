/*
 * Checks that formatPlaybackTime drops fractions, shows hours only when there are some, and copes
 * with negative and huge values.
 */
#include "tests/platform/support/Printers.h"

#include "platform/desktop/routing/PlaybackState.h"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

TEST(PlaybackTimeFormat, MinutesAndHours)
{
    EXPECT_EQ(formatPlaybackTime(0), "0:00");
    EXPECT_EQ(formatPlaybackTime(5.9), "0:05");
    EXPECT_EQ(formatPlaybackTime(65), "1:05");
    // 3725 = 3600 + 2 * 60 + 5; after an hour the minutes take two digits.
    EXPECT_EQ(formatPlaybackTime(3725), "1:02:05");
    EXPECT_EQ(formatPlaybackTime(-3), "0:00");
    // Both lie past the largest time it tells apart, so they read the same.
    EXPECT_EQ(formatPlaybackTime(1e300), formatPlaybackTime(1e15));
}

}  // namespace
