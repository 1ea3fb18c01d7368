#include "tests/platform/support/Printers.h"

#include "platform/desktop/render/VideoPlacement.h"

#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

using namespace desktop;

namespace {

// Where libmpv draws the video inside the part of the frame its margins leave:
// each expected rectangle is what libmpv's own output reported for that area
// and clip. The view paints the bars around this rectangle, so a pixel off
// shows as a line of the window's colour or a row of video painted over.
TEST(VideoPlacement, MatchesLibmpvToThePixel)
{
    struct Case {
        const char* what;
        QRect area;
        QSize pixels;
        QSize display;
        QRect expected;
    };
    const Case cases[] = {
        {"16:9 below the band", {0, 50, 900, 510}, {640, 360}, {640, 360}, {0, 52, 900, 506}},
        {"4:3: bars at the sides", {0, 50, 900, 510}, {480, 360}, {480, 360}, {110, 50, 680, 510}},
        {"wide: bars above and below", {0, 50, 900, 510}, {640, 200}, {640, 200}, {0, 164, 900, 281}},
        {"720p in a larger window", {0, 50, 1100, 650}, {1280, 720}, {1280, 720}, {0, 66, 1100, 618}},
        {"full screen, 4:3", {0, 0, 1280, 800}, {480, 360}, {480, 360}, {107, 0, 1066, 800}},
        {"full screen, 1080p", {0, 0, 1280, 800}, {1920, 1080}, {1920, 1080}, {0, 40, 1280, 720}},
        {"double density", {0, 50, 1800, 1070}, {1800, 1012}, {1800, 1012}, {0, 79, 1800, 1012}},
        {"pixels not square", {0, 50, 900, 510}, {720, 576}, {768, 576}, {110, 50, 680, 510}},
        {"taller than its width allows: the odd pixel after", {0, 50, 900, 510}, {1280, 1024}, {1280, 1024},
         {131, 50, 637, 510}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(placeVideo(each.area, {each.pixels, each.display}), each.expected) << each.what;
    }
    EXPECT_TRUE(placeVideo({0, 50, 900, 510}, {}).isEmpty()) << "no video";
}

// The cases above all start at the frame's left edge; the area's own corner
// must carry over to the video's, or the bars are painted beside a video
// that is not where they think.
TEST(VideoPlacement, KeepsTheAreasCornerAndIsEmptyForAnEmptyArea)
{
    EXPECT_EQ(placeVideo({30, 50, 900, 510}, {{480, 360}, {480, 360}}), QRect(140, 50, 680, 510));
    EXPECT_TRUE(placeVideo({0, 50, 0, 510}, {{640, 360}, {640, 360}}).isEmpty()) << "no width";
    EXPECT_TRUE(placeVideo({0, 50, 900, 0}, {{640, 360}, {640, 360}}).isEmpty()) << "no height";
}

}  // namespace
