#include "platform/desktop/appkit/ItemBacking.h"
#include "platform/desktop/appkit/AVPlayerImplementation.h"
#include "platform/desktop/routing/RoutePickerItem.h"
#include "platform/desktop/routing/RoutePickerModel.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSTextField.h"

#include <QPointer>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

namespace {

class RoutePickerBacking final : public ItemBacking {
public:
    explicit RoutePickerBacking(RoutePickerModel* model) : ItemBacking(new RoutePickerItem(model)), model_(model)
    {
        model->setParent(item());
    }

    RoutePickerModel* model() const { return model_; }

    // A label on the picker's own row, to its left, names it on screen: it is
    // the picker's label for assistive technology too.
    void siblingsDidChange(NSView& view, NSView& superview) override
    {
        auto* picker = qobject_cast<RoutePickerItem*>(item());
        if (picker == nullptr) {
            return;
        }
        const NSRect own = view.frame();
        for (const auto& sibling : superview.subviews()) {
            if (dynamic_cast<NSTextField*>(sibling.get()) == nullptr) {
                continue;
            }
            const NSRect frame = sibling->frame();
            const bool sameRow = frame.origin.y < own.origin.y + own.size.height &&
                                 own.origin.y < frame.origin.y + frame.size.height;
            if (sameRow && frame.origin.x < own.origin.x) {
                picker->setLabel(of(*sibling).item());
            }
        }
    }

private:
    QPointer<RoutePickerModel> model_;
};

}  // namespace

AVRoutePickerView::AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVRoutePickerView> AVRoutePickerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVRoutePickerView>(frame, std::make_unique<RoutePickerBacking>(new RoutePickerModel));
}

void AVRoutePickerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    player_ = std::move(player);
    if (RoutePickerModel* model = static_cast<RoutePickerBacking&>(backing()).model()) {
        model->setRouter(player_ ? player_->implementation().router.get() : nullptr);
    }
}
