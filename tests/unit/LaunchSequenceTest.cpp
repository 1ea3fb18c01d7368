/*
 * Runs the player's launch from raw JSON on standard input and checks it through the journal that
 * the recording platform double keeps, plus the state left in the window and its views. A fixture
 * feeds the input and calls the launch callback directly, so no event loop is involved. The tests
 * then compare journal positions, counts or exact slices: rejected input must end in one terminate
 * with nothing built, accepted input must build, show and play in a fixed order, and closing or
 * terminating must stop the player.
 */
#include "tests/unit/LaunchFixture.h"

#include "platform/AVPlayerView.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSTextField.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The time is exact in binary and in 1/600 second units, so the seek can be compared as text
// without rounding: 42.5 * 600 = 25500.
const std::string kAccepted = R"({"url": "https://media.example/clip.mp4", "time": 42.5})";

// Runs the launch for `input` the way the application's loop delivers it.
class LaunchSequenceTest : public testing::Test {
protected:
    void launch(const std::string& input)
    {
        // The feed comes first because its constructor writes the input and passes the pipe's read
        // end to recording::reset, which must happen before the launch reads anything.
        feed_ = std::make_unique<StandardInputFeed>(input);
        NSApplication::sharedApplication()->setDelegate(&playerWindow_);
        playerWindow_.applicationDidFinishLaunching(NSNotification{"NSApplicationDidFinishLaunchingNotification"});
    }

    // Declared before playerWindow_, so it is destroyed after it and the pipe's read end stays
    // open for as long as the window object lives.
    std::unique_ptr<StandardInputFeed> feed_;
    PlayerWindow playerWindow_;
};

class RejectedLaunchTest : public LaunchSequenceTest, public testing::WithParamInterface<const char*> {};

TEST_P(RejectedLaunchTest, TerminatesOnceWithNothingCreated)
{
    launch(GetParam());
    EXPECT_EQ(playerWindow_.player, nullptr);
    EXPECT_EQ(playerWindow_.window, nullptr);
    EXPECT_EQ(journalCount("NSApplication.terminate"), 1);
    EXPECT_TRUE(recording::terminated());
    // Nothing else reached the platform: no player, window, view or activation.
    EXPECT_EQ(journalIndex("AVPlayer"), -1);
    // journalIndex matches prefixes, so this rules out every journal line beginning with NSWindow,
    // not just its creation.
    EXPECT_EQ(journalIndex("NSWindow"), -1);
    EXPECT_EQ(journalIndex("NSView"), -1);
    EXPECT_EQ(journalIndex("NSApplication.activate"), -1);
}

// Each JSON row breaks a single rule, so a failure points at one stage. 1e400 is well-formed JSON
// but lies beyond a double's range, which ends near 1.8e308.
INSTANTIATE_TEST_SUITE_P(EachStage, RejectedLaunchTest,
                         testing::Values("",                                                // intake: empty
                                         R"({"url": "https://h/x"})",                       // intake: no time
                                         R"([{"url": "https://h/x", "time": 1}])",          // intake: not an object
                                         R"({"url": "http://h/x", "time": 1})",             // checks: scheme
                                         R"({"url": "https://u@h/x", "time": 1})",          // checks: user
                                         R"({"url": "https://h/x", "time": 1e400})"));      // checks: time

TEST_F(LaunchSequenceTest, AcceptedRequestBuildsTheWindowAndPlays)
{
    launch(kAccepted);
    ASSERT_NE(playerWindow_.player, nullptr);
    ASSERT_NE(playerWindow_.window, nullptr);
    EXPECT_FALSE(recording::terminated());
    // journalIndex returns -1 when no line matches, so at least 0 means the call was recorded.
    EXPECT_GE(journalIndex("AVPlayer.initWithURL https://media.example/clip.mp4"), 0);
    EXPECT_GE(journalIndex("AVPlayer.setAllowsExternalPlayback YES"), 0);
    EXPECT_GE(journalIndex("NSWindow.initWithContentRect 0 0 900 560 style 15 backing 2 defer NO"), 0);

    // The player exists before the window; every view is configured before the
    // first is added; the window is shown before the application is activated,
    // and seek and play come last, back to back.
    EXPECT_LT(journalIndex("AVPlayer.initWithURL"), journalIndex("NSWindow.initWithContentRect"));
    EXPECT_LT(journalIndex("NSTextField.setFrame"), journalIndex("NSView.addSubview"));
    EXPECT_LT(journalIndex("NSView.addSubview"), journalIndex("NSWindow.center"));
    EXPECT_LT(journalIndex("NSWindow.center"), journalIndex("NSWindow.makeKeyAndOrderFront"));
    EXPECT_LT(journalIndex("NSWindow.makeKeyAndOrderFront"), journalIndex("NSApplication.activateIgnoringOtherApps YES"));
    const auto& journal = recording::journal();
    // Stops the test here on a short journal; the unsigned size() - 3 below would otherwise wrap
    // around and index far out of range.
    ASSERT_GE(journal.size(), 3U);
    EXPECT_EQ(journal[journal.size() - 3], "NSApplication.activateIgnoringOtherApps YES");
    EXPECT_EQ(journal[journal.size() - 2], "AVPlayer.seekToTime 25500/600");
    EXPECT_EQ(journal[journal.size() - 1], "AVPlayer.play");

    const NSWindow& window = *playerWindow_.window;
    EXPECT_EQ(window.title(), "Tormalune \u00B7 AirPlay");
    EXPECT_EQ(window.backgroundColor(), NSColor::colorWithSRGBRed(0, 32.0 / 255, 48.0 / 255, 1));
    EXPECT_EQ(window.delegate(), &playerWindow_);
    EXPECT_FALSE(window.isReleasedWhenClosed());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(LaunchSequenceTest, ViewsAreStackedFramedAndWiredToTheOnePlayer)
{
    launch(kAccepted);
    ASSERT_NE(playerWindow_.window, nullptr);
    const auto& subviews = playerWindow_.window->contentView()->subviews();
    ASSERT_EQ(subviews.size(), 3U);

    // The cast yields null for a view of another class, so these three casts also pin the stacking
    // order: player view at the back, route picker in front.
    const auto playerView = std::dynamic_pointer_cast<AVPlayerView>(subviews[0]);
    const auto hint = std::dynamic_pointer_cast<NSTextField>(subviews[1]);
    const auto routePicker = std::dynamic_pointer_cast<AVRoutePickerView>(subviews[2]);
    ASSERT_NE(playerView, nullptr);
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(routePicker, nullptr);

    // The content is 560 high, so a 510 high player view leaves a strip of 50 at the top for the
    // hint and the route picker.
    EXPECT_EQ(playerView->frame(), NSMakeRect(0, 0, 900, 510));
    // 18 is 2 + 16, width and height sizable: the video takes up all growth of the window.
    EXPECT_EQ(playerView->autoresizingMask(), 18U);
    EXPECT_EQ(playerView->player(), playerWindow_.player);
    EXPECT_EQ(playerView->controlsStyle(), AVPlayerViewControlsStyle::AVPlayerViewControlsStyleFloating);

    EXPECT_EQ(hint->frame(), NSMakeRect(16, 524, 800, 24));
    // 10 is 2 + 8, width sizable with a flexible bottom margin, which keeps the hint at the top
    // edge.
    EXPECT_EQ(hint->autoresizingMask(), 10U);
    EXPECT_EQ(hint->stringValue(), "Choose your AirPlay display \u2192");
    EXPECT_EQ(hint->textColor(), NSColor::colorWithSRGBRed(0, 0.82, 0.88, 1));
    EXPECT_FALSE(hint->isEditable());
    EXPECT_FALSE(hint->isSelectable());

    EXPECT_EQ(routePicker->frame(), NSMakeRect(842, 516, 44, 38));
    // 9 is 1 + 8, flexible left and bottom margins, which keep the picker in the top right corner
    // at a fixed size.
    EXPECT_EQ(routePicker->autoresizingMask(), 9U);
    EXPECT_EQ(routePicker->player(), playerWindow_.player);
    EXPECT_EQ(routePicker->accessibilityLabel(), "AirPlay video");
}

// A negative time is clamped rather than rejected: -5 still launches and seeks to 0.
TEST_F(LaunchSequenceTest, NegativeTimeSeeksToZero)
{
    launch(R"({"url": "https://media.example/clip.mp4", "time": -5})");
    EXPECT_GE(journalIndex("AVPlayer.seekToTime 0/600"), 0);
}

TEST_F(LaunchSequenceTest, ClosingPausesTerminatesPausesAgainAndDetaches)
{
    launch(kAccepted);
    ASSERT_NE(playerWindow_.window, nullptr);
    // Remembers the journal's length so that only lines added by the close are compared.
    const auto closeAt = recording::journal().size();
    playerWindow_.window->close();
    const std::vector<std::string> afterClose(recording::journal().begin() + static_cast<long>(closeAt),
                                              recording::journal().end());
    // Whole vectors are compared, so an extra, missing or reordered call fails. The first pause
    // comes before terminate; the second pause and the detach follow it as part of termination.
    EXPECT_EQ(afterClose, (std::vector<std::string>{
                              "NSWindow.close",
                              "AVPlayer.pause",
                              "NSApplication.terminate",
                              "AVPlayer.pause",
                              "AVPlayer.replaceCurrentItemWithPlayerItem nil",
                          }));
    // Not released on close: the window is still held and usable.
    ASSERT_NE(playerWindow_.window, nullptr);
    EXPECT_FALSE(playerWindow_.window->isVisible());
    EXPECT_EQ(playerWindow_.window->title(), "Tormalune \u00B7 AirPlay");
}

TEST_F(LaunchSequenceTest, TerminationFromOutsidePausesAndDetachesOnce)
{
    launch(kAccepted);
    const auto terminateAt = recording::journal().size();
    // Terminating twice shows that the teardown does not repeat: the second call adds only its own
    // journal line, with no further pause or detach.
    NSApp().terminate();
    NSApp().terminate();
    const std::vector<std::string> afterTerminate(recording::journal().begin() + static_cast<long>(terminateAt),
                                                  recording::journal().end());
    EXPECT_EQ(afterTerminate, (std::vector<std::string>{
                                  "NSApplication.terminate",
                                  "AVPlayer.pause",
                                  "AVPlayer.replaceCurrentItemWithPlayerItem nil",
                                  "NSApplication.terminate",
                              }));
}

}  // namespace
