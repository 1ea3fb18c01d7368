#pragma once

#include "platform/desktop/appkit/ItemBacking.h"

#include <QPointer>

namespace desktop {

class RoutePickerModel;

// The route picker's view: its button item, which owns the menu's model.
class RoutePickerBacking final : public ItemBacking {
public:
    explicit RoutePickerBacking(RoutePickerModel* model);

    RoutePickerModel* model() const { return model_; }

    // A label on the picker's own row, to its left, names it on screen: it is
    // the picker's label for assistive technology too.
    void siblingsDidChange(NSView& view, NSView& superview) override;

private:
    QPointer<RoutePickerModel> model_;
};

}  // namespace desktop
