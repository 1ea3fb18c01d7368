#include "tests/unit/LaunchFixture.h"

#include <gtest/gtest.h>

int applicationMain();

namespace {

TEST(MainSequence, SetsUpTheApplicationThenRunsTheLaunch)
{
    StandardInputFeed feed(R"({"url": "https://media.example/clip.mp4", "time": 1})");
    EXPECT_EQ(applicationMain(), 0);
    const auto& journal = recording::journal();
    ASSERT_GE(journal.size(), 5U);
    // Fixed positions from zero also rule out any extra platform call in between.
    EXPECT_EQ(journal[0], "NSApplication.sharedApplication");
    EXPECT_EQ(journal[1], "NSApplication.setDelegate");
    EXPECT_EQ(journal[2], "NSApplication.setActivationPolicy 0");
    EXPECT_EQ(journal[3], "NSApplication.run");
    // The launch ran inside the loop: the player was created for the request.
    EXPECT_EQ(journal[4], "AVPlayer.initWithURL https://media.example/clip.mp4");
    EXPECT_NE(NSApp().delegate(), nullptr);
}

}  // namespace
