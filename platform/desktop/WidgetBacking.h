#pragma once

#include "platform/internal/ViewBacking.h"

#include <QPointer>
#include <QWidget>

// An NSView drawn by a QWidget. The backing owns the widget until a superview's
// widget adopts it; Qt then deletes it with its parent, and the backing only
// keeps a guarded pointer.
class WidgetBacking : public NSView::Backing {
public:
    explicit WidgetBacking(QWidget* widget, bool ownsWidget = true);
    ~WidgetBacking() override;

    QWidget* widget() const { return widget_; }

    void frameDidChange(NSView& view) override;
    void didAddSubview(NSView& view, NSView& subview) override;
    void accessibilityLabelDidChange(NSView& view) override;

    static WidgetBacking& of(const NSView& view);

protected:
    // Where the widget goes within its parent; by default the frame, flipped.
    virtual QRect placement(const NSView& view) const;

private:
    QPointer<QWidget> widget_;
    bool ownsWidget_;
};

// A window's content view: its widget is the window itself, which the window
// system sizes; only its subviews are placed.
class ContentViewBacking final : public WidgetBacking {
public:
    explicit ContentViewBacking(QWidget* window) : WidgetBacking(window, false) {}
    void frameDidChange(NSView&) override {}
};
