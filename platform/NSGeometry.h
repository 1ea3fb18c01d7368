#pragma once

// Geometry in points, in the platform's coordinates: origin at the bottom left,
// y growing upwards. Frames are relative to the superview.

struct NSPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const NSPoint&, const NSPoint&) = default;
};

struct NSSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const NSSize&, const NSSize&) = default;
};

struct NSRect {
    NSPoint origin;
    NSSize size;
    friend bool operator==(const NSRect&, const NSRect&) = default;
};

constexpr NSRect NSMakeRect(double x, double y, double width, double height)
{
    return NSRect{NSPoint{x, y}, NSSize{width, height}};
}

// Autoresizing mask bits. Each names the part of a view's frame that absorbs a
// change of its superview's size.
using NSAutoresizingMaskOptions = unsigned;
inline constexpr NSAutoresizingMaskOptions NSViewNotSizable = 0;
inline constexpr NSAutoresizingMaskOptions NSViewMinXMargin = 1;
inline constexpr NSAutoresizingMaskOptions NSViewWidthSizable = 2;
inline constexpr NSAutoresizingMaskOptions NSViewMaxXMargin = 4;
inline constexpr NSAutoresizingMaskOptions NSViewMinYMargin = 8;
inline constexpr NSAutoresizingMaskOptions NSViewHeightSizable = 16;
inline constexpr NSAutoresizingMaskOptions NSViewMaxYMargin = 32;

// The springs-and-struts rule: the change of the superview's size in each
// direction is shared among that direction's flexible parts (leading margin,
// size, trailing margin) in proportion to their current lengths, or equally
// when those lengths are all zero. With no flexible part the view keeps its
// origin, so the trailing margin takes the change. Fractions are kept, so a
// shrink followed by the reverse growth restores the frame exactly when a
// single part is flexible.
NSRect NSRectResizedByMask(NSRect frame, NSAutoresizingMaskOptions mask, NSSize oldSuperviewSize,
                           NSSize newSuperviewSize);
