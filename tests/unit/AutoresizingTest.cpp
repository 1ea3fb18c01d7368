/*
 * Runs NSRectResizedByMask over a table of frames, masks and superview sizes and compares each
 * result with a frame worked out by hand. The value-parameterised test takes one row at a time, so
 * a failure names its row. A separate test feeds each result into the next resize, to show that
 * nothing is lost on the way.
 */
#include "platform/NSGeometry.h"

#include <gtest/gtest.h>

namespace {

struct ResizeCase {
    const char* name;
    NSRect frame;
    NSAutoresizingMaskOptions mask;
    NSSize oldSuperviewSize;
    NSSize newSuperviewSize;
    NSRect expected;
};

constexpr NSSize kContent{900, 560};
constexpr NSRect kPlayer = NSMakeRect(0, 0, 900, 510);
constexpr NSRect kHint = NSMakeRect(16, 524, 800, 24);
constexpr NSRect kPicker = NSMakeRect(842, 516, 44, 38);
constexpr auto kPlayerMask = NSViewWidthSizable | NSViewHeightSizable;
constexpr auto kHintMask = NSViewWidthSizable | NSViewMinYMargin;
// Only the left and bottom margins flex, so the picker keeps its size and its gaps to the right
// edge (900 - 842 - 44 = 14) and to the top (560 - 516 - 38 = 6).
constexpr auto kPickerMask = NSViewMinXMargin | NSViewMinYMargin;

// Each axis is resolved separately. For hint_wider the width grows by 100 and both side margins
// are fixed, so the hint takes it all: 800 + 100 = 900.
const ResizeCase kResizeCases[] = {
    {"player_wider", kPlayer, kPlayerMask, kContent, {1000, 560}, NSMakeRect(0, 0, 1000, 510)},
    {"player_taller", kPlayer, kPlayerMask, kContent, {900, 660}, NSMakeRect(0, 0, 900, 610)},
    {"player_smaller", kPlayer, kPlayerMask, kContent, {800, 460}, NSMakeRect(0, 0, 800, 410)},
    {"hint_wider", kHint, kHintMask, kContent, {1000, 560}, NSMakeRect(16, 524, 900, 24)},
    {"hint_taller_moves_up", kHint, kHintMask, kContent, {900, 660}, NSMakeRect(16, 624, 800, 24)},
    {"hint_smaller", kHint, kHintMask, kContent, {800, 460}, NSMakeRect(16, 424, 700, 24)},
    {"picker_wider_moves_right", kPicker, kPickerMask, kContent, {1000, 560}, NSMakeRect(942, 516, 44, 38)},
    {"picker_taller_moves_up", kPicker, kPickerMask, kContent, {900, 660}, NSMakeRect(842, 616, 44, 38)},
    {"picker_smaller", kPicker, kPickerMask, kContent, {800, 460}, NSMakeRect(742, 416, 44, 38)},
    // Below the fixed parts the flexible one goes negative rather than pushing the others.
    {"hint_narrower_than_its_margins", kHint, kHintMask, kContent, {50, 560}, NSMakeRect(16, 524, -50, 24)},
    {"not_sizable_keeps_origin", NSMakeRect(10, 20, 30, 40), NSViewNotSizable, kContent, {200, 300}, NSMakeRect(10, 20, 30, 40)},
    {"max_margins_only_keep_origin", NSMakeRect(10, 20, 30, 40), NSViewMaxXMargin | NSViewMaxYMargin, kContent, {200, 300},
     NSMakeRect(10, 20, 30, 40)},
    // Two flexible parts share the change in proportion to their lengths: margin 100, width 300.
    {"shared_in_proportion", NSMakeRect(100, 0, 300, 10), NSViewMinXMargin | NSViewWidthSizable, kContent, {1300, 560},
     NSMakeRect(200, 0, 600, 10)},
    // Flexible parts of length zero share equally.
    {"zero_lengths_share_equally", NSMakeRect(0, 0, 0, 10), NSViewMinXMargin | NSViewWidthSizable, {900, 10}, {1000, 10},
     NSMakeRect(50, 0, 50, 10)},
};

class AutoresizingTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(AutoresizingTest, FollowsTheMask)
{
    const ResizeCase& testCase = GetParam();
    EXPECT_EQ(NSRectResizedByMask(testCase.frame, testCase.mask, testCase.oldSuperviewSize, testCase.newSuperviewSize),
              testCase.expected);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AutoresizingTest, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

TEST(Autoresizing, ShrinkThenGrowRestoresTheFrameExactly)
{
    NSRect hint = kHint;
    NSSize size = kContent;
    // The hint's width goes 800, -60, 1134.5, 800 and its y goes 524, -6, 741.25, 524. The
    // fractions are exact in binary, so the final comparison needs no tolerance.
    for (const NSSize next : {NSSize{40, 30}, NSSize{1234.5, 777.25}, NSSize{900, 560}}) {
        hint = NSRectResizedByMask(hint, kHintMask, size, next);
        // Each resize is measured from the size the frame was last fitted to.
        size = next;
    }
    EXPECT_EQ(hint, kHint);
}

}  // namespace
