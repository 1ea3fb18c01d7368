#pragma once

#include "platform/internal/ViewBacking.h"

#include <QPointer>
#include <QQuickItem>

namespace desktop {

// An NSView drawn by a Qt Quick item. The backing owns the item until a
// superview's item adopts it (as its visual and its QObject parent); Qt then
// deletes it with its parent, and the backing only keeps a guarded pointer.
class ItemBacking : public NSView::Backing {
public:
    explicit ItemBacking(QQuickItem* item, bool ownsItem = true);
    ~ItemBacking() override;

    QQuickItem* item() const { return item_; }

    void frameDidChange(NSView& view) override;
    void didAddSubview(NSView& view, NSView& subview) override;
    void accessibilityLabelDidChange(NSView& view) override;

    static ItemBacking& of(const NSView& view);

    // `superview`'s subviews changed (one was added); `view` is one of them.
    virtual void siblingsDidChange(NSView& view, NSView& superview);

protected:
    // Where the item goes within its parent; by default the frame, flipped.
    virtual QRect placement(const NSView& view) const;

private:
    QPointer<QQuickItem> item_;
    bool ownsItem_;
};

}  // namespace desktop
