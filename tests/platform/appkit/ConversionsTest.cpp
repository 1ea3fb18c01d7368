/*
 * Checks the conversions from AppKit geometry, colours and window style bits to their Qt
 * counterparts, each by plain values without opening a window.
 */
#include "platform/desktop/appkit/Conversions.h"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

TEST(Conversions, FramesFlipIntoTopLeftCoordinates)
{
    // The expected y is the superview height minus the frame's top edge: 560 - (524 + 24) = 12. A
    // negative height enters that sum unclamped, so the last row gives 40 - (0 - 10) = 50, not 40.
    struct {
        NSRect frame;
        double superviewHeight;
        QRect expected;
    } const cases[] = {
        {NSMakeRect(0, 0, 900, 510), 560, QRect(0, 50, 900, 510)},
        {NSMakeRect(16, 524, 800, 24), 560, QRect(16, 12, 800, 24)},
        {NSMakeRect(842, 516, 44, 38), 560, QRect(842, 6, 44, 38)},
        {NSMakeRect(842, 616, 44, 38), 660, QRect(842, 6, 44, 38)},
        // Negative sizes show as empty; the origin keeps its place.
        {NSMakeRect(16, 524, -50, 24), 560, QRect(16, 12, 0, 24)},
        {NSMakeRect(0, 0, 900, -10), 40, QRect(0, 50, 900, 0)},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(qtGeometry(testCase.frame, testCase.superviewHeight), testCase.expected);
    }
}

TEST(Conversions, ColoursKeepTheirComponents)
{
    EXPECT_EQ(qtColor(NSColor::colorWithSRGBRed(0, 32.0 / 255, 48.0 / 255, 1)).rgba(), qRgba(0, 32, 48, 255));
    const QColor hint = qtColor(NSColor::colorWithSRGBRed(0, 0.82, 0.88, 1));
    EXPECT_EQ(hint.red(), 0);
    // 0.82 * 255 = 209.1, which rounds to 209.
    EXPECT_EQ(hint.green(), 209);
    EXPECT_EQ(hint.blue(), 224);
    EXPECT_EQ(hint.alpha(), 255);
    // Fails if the colour went through 8 bits: 209 / 255 is about 0.0004 short of 0.82.
    EXPECT_NEAR(hint.greenF(), 0.82, 1.0 / 65535);
}

TEST(Conversions, StyleMaskBecomesTitleBarButtons)
{
    // 15 is 1 + 2 + 4 + 8: titled, closable, miniaturizable and resizable together.
    const Qt::WindowFlags flags = qtWindowFlags(15);
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    const Qt::WindowFlags closableOnly = qtWindowFlags(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    EXPECT_TRUE(closableOnly.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(closableOnly.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(closableOnly.testFlag(Qt::WindowMaximizeButtonHint));
}

}  // namespace
