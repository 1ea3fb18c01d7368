#pragma once

#include "platform/NSGeometry.h"
#include "platform/NSObject.h"

#include <memory>
#include <string>
#include <vector>

// A rectangle of a window's content, with subviews. The frame model (frame,
// autoresizing mask, subview order) is kept here in the platform's coordinates
// and is the same for every implementation; what draws the view is the
// implementation's "backing". Main thread only.
//
// Ownership: a superview owns its subviews once they are added; the superview
// link is a plain back-pointer.
class NSView : public NSObject {
public:
    class Backing;

    static std::shared_ptr<NSView> initWithFrame(NSRect frame);
    ~NSView() override;

    NSRect frame() const { return frame_; }
    // Moves and resizes the view; its subviews follow by their masks.
    void setFrame(NSRect frame);

    NSAutoresizingMaskOptions autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(NSAutoresizingMaskOptions mask) { autoresizingMask_ = mask; }

    // Adds the view above the subviews added before it.
    void addSubview(std::shared_ptr<NSView> view);
    const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }
    NSView* superview() const { return superview_; }

    // Applies the view's mask after its superview changed from oldSize.
    void resizeWithOldSuperviewSize(NSSize oldSize);

    void setAccessibilityLabel(const std::string& label);
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }

    Backing& backing() const { return *backing_; }

protected:
    NSView(NSRect frame, std::unique_ptr<Backing> backing);

private:
    NSRect frame_;
    NSAutoresizingMaskOptions autoresizingMask_ = NSViewNotSizable;
    std::vector<std::shared_ptr<NSView>> subviews_;
    NSView* superview_ = nullptr;
    std::string accessibilityLabel_;
    std::unique_ptr<Backing> backing_;
};
