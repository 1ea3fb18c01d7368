/*
 * Hands its whole rectangle to the label, which draws the text there with its own font and
 * colours.
 */
#include "platform/desktop/controls/TextInk.h"

#include "platform/desktop/controls/TextLabel.h"

namespace desktop {

TextInk::TextInk(TextLabel* label) : PaintedItem(label), label_(label) {}

void TextInk::paint(QPainter* painter)
{
    label_->paintText(painter, boundingRect());
}

}  // namespace desktop
