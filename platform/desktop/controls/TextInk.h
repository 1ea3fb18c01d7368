#pragma once

#include "platform/desktop/controls/PaintedItem.h"

namespace desktop {

class TextLabel;

// The texture of a label's text.
class TextInk final : public PaintedItem {
public:
    explicit TextInk(TextLabel* label);
    void paint(QPainter* painter) override;

private:
    TextLabel* label_;
};

}  // namespace desktop
