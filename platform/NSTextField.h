#pragma once

#include "platform/NSColor.h"
#include "platform/NSView.h"

#include <memory>
#include <string>

// A static text label: neither editable nor selectable, one line, the
// platform's label font.
class NSTextField final : public NSView {
public:
    static std::shared_ptr<NSTextField> labelWithString(const std::string& text);

    const std::string& stringValue() const { return stringValue_; }
    void setTextColor(NSColor color);
    NSColor textColor() const { return textColor_; }
    bool isEditable() const { return false; }
    bool isSelectable() const { return false; }

    NSTextField(const std::string& text, std::unique_ptr<Backing> backing);

private:
    std::string stringValue_;
    NSColor textColor_;
};
