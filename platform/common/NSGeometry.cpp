/*
 * Recomputes a view's frame when its superview changes size. Each direction is handled alone as
 * three parts that add up to the superview's extent; the flexible parts absorb the change, and the
 * new leading margin and length give the frame. The trailing margin is not returned, since it
 * follows from the sizes.
 */
#include "platform/NSGeometry.h"

#include <array>

namespace {

struct Axis {
    double leading;   // margin before the view: left, or bottom
    double length;    // width, or height
    double trailing;  // margin after the view: right, or top
};

// Shares `delta` among the flexible parts of one axis.
Axis resizeAxis(Axis axis, std::array<bool, 3> flexible, double delta)
{
    std::array<double*, 3> parts{&axis.leading, &axis.length, &axis.trailing};
    int flexibleCount = 0;
    double flexibleTotal = 0;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (flexible[index]) {
            ++flexibleCount;
            flexibleTotal += *parts[index];
        }
    }
    if (flexibleCount == 0) {
        axis.trailing += delta;
        return axis;
    }
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (!flexible[index]) {
            continue;
        }
        // Flexible parts of 10 and 30 with a delta of 20 get shares of 0.25 and 0.75, becoming 15
        // and 45. A total of zero or less is split equally, which avoids dividing by zero.
        const double share = (flexibleCount == 1)       ? 1.0
                             : (flexibleTotal > 0)      ? *parts[index] / flexibleTotal
                                                        : 1.0 / flexibleCount;
        *parts[index] += delta * share;
    }
    return axis;
}

}  // namespace

NSRect NSRectResizedByMask(NSRect frame, NSAutoresizingMaskOptions mask, NSSize oldSuperviewSize,
                           NSSize newSuperviewSize)
{
    // The trailing margin is negative when the view reaches past its superview.
    const Axis horizontal = resizeAxis(
        {frame.origin.x, frame.size.width, oldSuperviewSize.width - frame.origin.x - frame.size.width},
        {(mask & NSViewMinXMargin) != 0, (mask & NSViewWidthSizable) != 0, (mask & NSViewMaxXMargin) != 0},
        newSuperviewSize.width - oldSuperviewSize.width);
    const Axis vertical = resizeAxis(
        {frame.origin.y, frame.size.height, oldSuperviewSize.height - frame.origin.y - frame.size.height},
        {(mask & NSViewMinYMargin) != 0, (mask & NSViewHeightSizable) != 0, (mask & NSViewMaxYMargin) != 0},
        newSuperviewSize.height - oldSuperviewSize.height);
    return NSMakeRect(horizontal.leading, vertical.leading, horizontal.length, vertical.length);
}
