#include "WidgetBacking.h"

#include "Conversions.h"
#include "platform/NSTextField.h"

#include <QLabel>

WidgetBacking::WidgetBacking(QWidget* widget, bool ownsWidget) : widget_(widget), ownsWidget_(ownsWidget) {}

WidgetBacking::~WidgetBacking()
{
    if (ownsWidget_) {
        delete widget_.data();
    }
}

WidgetBacking& WidgetBacking::of(const NSView& view)
{
    return static_cast<WidgetBacking&>(view.backing());
}

QRect WidgetBacking::placement(const NSView& view) const
{
    return conversions::qtGeometry(view.frame(), view.superview()->frame().size.height);
}

void WidgetBacking::frameDidChange(NSView& view)
{
    if (widget_ != nullptr && view.superview() != nullptr) {
        widget_->setGeometry(placement(view));
    }
}

void WidgetBacking::didAddSubview(NSView&, NSView& subview)
{
    QWidget* child = of(subview).widget();
    if (widget_ == nullptr || child == nullptr) {
        return;
    }
    child->setParent(widget_);
    of(subview).frameDidChange(subview);
    child->show();
    child->raise();
}

void WidgetBacking::accessibilityLabelDidChange(NSView& view)
{
    if (widget_ != nullptr) {
        widget_->setAccessibleName(conversions::qtString(view.accessibilityLabel()));
    }
}

std::shared_ptr<NSView> NSView::initWithFrame(NSRect frame)
{
    return std::shared_ptr<NSView>(new NSView(frame, std::make_unique<WidgetBacking>(new QWidget)));
}

NSTextField::NSTextField(const std::string& text, std::unique_ptr<Backing> backing)
    : NSView(NSRect{}, std::move(backing)), stringValue_(text)
{
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text)
{
    auto* label = new QLabel(conversions::qtString(text));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFocusPolicy(Qt::NoFocus);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return std::make_shared<NSTextField>(text, std::make_unique<WidgetBacking>(label));
}

void NSTextField::setTextColor(NSColor color)
{
    textColor_ = color;
    if (QWidget* label = WidgetBacking::of(*this).widget()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, conversions::qtColor(color));
        palette.setColor(QPalette::Text, conversions::qtColor(color));
        label->setPalette(palette);
    }
}
