#pragma once

#include "platform/NSView.h"

// What draws an NSView. The frame model lives in NSView and is shared by every
// implementation of the platform; each implementation supplies a backing that
// mirrors the model's changes onto its toolkit (or, for the test double,
// records them).
class NSView::Backing {
public:
    virtual ~Backing() = default;
    // The view's frame changed, or its superview's size did: re-place the view.
    virtual void frameDidChange(NSView& view) = 0;
    // `subview` was appended to `view`'s subviews, above the others.
    virtual void didAddSubview(NSView& view, NSView& subview) = 0;
    virtual void accessibilityLabelDidChange(NSView& view) = 0;
};
