// What the video item tells the core about the player view, with media that
// really plays: the view's place as margins, and the window's colour around
// the video.
#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/PlayingMedia.h"

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/appkit/AVPlayerImplementation.h"

#include <QColor>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace desktop;

namespace {

// libmpv draws over the whole frame and puts the video where the core's
// margins say: they must be the player view's place, also after a resize.
TEST_F(PlayingViewTest, TheCoreIsToldThePlayerViewsPlaceInTheFrame)
{
    MediaEngine& engine = *opened->owner.player->implementation().engine;
    const auto lastMargin = [&](const std::string& side) -> std::optional<MediaEngine::Reply> {
        std::optional<MediaEngine::Reply> last;
        for (const auto& reply : engine.replies()) {
            if (reply.command == "set video-margin-ratio-" + side) {
                last = reply;
            }
        }
        return last;
    };
    const auto margins = [&] {
        std::string all;
        for (const char* side : {"left", "top", "right", "bottom"}) {
            const auto reply = lastMargin(side);
            all += std::string(side) + "=" + (reply ? reply->argument + (reply->error == 0 ? "" : " refused") : "?") + " ";
        }
        return all;
    };
    // Below the 50-point band, the whole width, down to the bottom.
    EXPECT_TRUE(waitUntil([&] { return margins() == "left=0/900 top=50/560 right=0/900 bottom=0/560 "; }, 20000))
        << margins();
    window()->resize(1000, 700);
    EXPECT_TRUE(waitUntil([&] { return margins() == "left=0/1000 top=50/700 right=0/1000 bottom=0/700 "; }, 5000))
        << margins();
}

// libmpv fills its whole frame before it draws the video: with the window's
// colour, so that the band needs no painting again over it, also after the
// window's colour changes. The video's shape is what the view fits the bars to.
TEST_F(PlayingViewTest, TheCoreFillsItsFrameWithTheWindowsColourAndSaysTheVideosShape)
{
    MediaEngine& engine = *opened->owner.player->implementation().engine;
    EXPECT_TRUE(waitUntil([&] { return engine.background() == window()->color(); }, 20000));
    const VideoShape clip{QSize(640, 360), QSize(640, 360)};
    EXPECT_TRUE(waitUntil([&] { return engine.videoShape() == clip; }, 5000));

    const QColor other(0x40, 0x10, 0x10);
    window()->setColor(other);
    EXPECT_TRUE(waitUntil([&] { return engine.background() == other; }, 5000));
    const auto& replies = engine.replies();
    EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [](const MediaEngine::Reply& reply) {
        return reply.command == "set background" && reply.argument == "#401010" && reply.error == 0;
    }));
}

}  // namespace
