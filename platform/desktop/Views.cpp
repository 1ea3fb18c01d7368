#include "Conversions.h"
#include "ItemBacking.h"
#include "QuickComponents.h"
#include "platform/NSTextField.h"

#include <QQuickItem>

std::shared_ptr<NSView> NSView::initWithFrame(NSRect frame)
{
    return std::shared_ptr<NSView>(new NSView(frame, std::make_unique<ItemBacking>(new QQuickItem)));
}

NSTextField::NSTextField(const std::string& text, std::unique_ptr<Backing> backing)
    : NSView(NSRect{}, std::move(backing)), stringValue_(text)
{
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text)
{
    QQuickItem* label = quick::create(QStringLiteral("HintLabel"), {{QStringLiteral("text"), conversions::qtString(text)}});
    return std::make_shared<NSTextField>(text, std::make_unique<ItemBacking>(label != nullptr ? label : new QQuickItem));
}

void NSTextField::setTextColor(NSColor color)
{
    textColor_ = color;
    if (QQuickItem* label = ItemBacking::of(*this).item()) {
        label->setProperty("color", conversions::qtColor(color));
    }
}
