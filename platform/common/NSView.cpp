#include "platform/NSView.h"

#include "platform/internal/ViewBacking.h"

#include <utility>

NSView::NSView(NSRect frame, std::unique_ptr<Backing> backing) : frame_(frame), backing_(std::move(backing)) {}

NSView::~NSView() = default;

void NSView::setFrame(NSRect frame)
{
    const NSSize oldSize = frame_.size;
    frame_ = frame;
    backing_->frameDidChange(*this);
    // Subviews are re-placed even when only the origin moved: a backing whose
    // toolkit counts y from the top needs the superview's height to place them.
    for (const auto& subview : subviews_) {
        subview->resizeWithOldSuperviewSize(oldSize);
    }
}

void NSView::addSubview(std::shared_ptr<NSView> view)
{
    view->superview_ = this;
    subviews_.push_back(view);
    backing_->didAddSubview(*this, *view);
}

void NSView::resizeWithOldSuperviewSize(NSSize oldSize)
{
    if (superview_ == nullptr) {
        return;
    }
    setFrame(NSRectResizedByMask(frame_, autoresizingMask_, oldSize, superview_->frame().size));
}

void NSView::setAccessibilityLabel(const std::string& label)
{
    accessibilityLabel_ = label;
    backing_->accessibilityLabelDidChange(*this);
}
