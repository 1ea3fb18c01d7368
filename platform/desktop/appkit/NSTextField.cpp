#include "platform/NSTextField.h"

#include "platform/desktop/appkit/Conversions.h"
#include "platform/desktop/appkit/ItemBacking.h"
#include "platform/desktop/controls/TextLabel.h"
#include "platform/desktop/window/QuickWindow.h"

#include <QQuickItem>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

NSTextField::NSTextField(const std::string& text, std::unique_ptr<Backing> backing)
    : NSView(NSRect{}, std::move(backing)), stringValue_(text)
{
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text)
{
    // A static label: one line, neither editable nor selectable, in the
    // platform's label font, its text readable by assistive tools. What the
    // video covers in full screen is hidden, and so leaves the tree.
    auto* label = new TextLabel;
    label->setText(qtString(text));
    label->setAccessible(true);
    QuickWindow::hideWhileVideoFillsWindow(label);
    return std::make_shared<NSTextField>(text, std::make_unique<ItemBacking>(label));
}

void NSTextField::setTextColor(NSColor color)
{
    textColor_ = color;
    if (QQuickItem* label = ItemBacking::of(*this).item()) {
        label->setProperty("color", qtColor(color));
    }
}
