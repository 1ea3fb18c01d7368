/*
 * Connects the route picker view to the router of the player it is given, through the model its
 * backing holds.
 */
#include "platform/desktop/appkit/RoutePickerBacking.h"
#include "platform/desktop/appkit/AVPlayerImplementation.h"
#include "platform/desktop/routing/RoutePickerItem.h"
#include "platform/desktop/routing/RoutePickerModel.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSTextField.h"

#include <QPointer>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

AVRoutePickerView::AVRoutePickerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVRoutePickerView> AVRoutePickerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVRoutePickerView>(frame, std::make_unique<RoutePickerBacking>(new RoutePickerModel));
}

void AVRoutePickerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    player_ = std::move(player);
    // The backing may have no model; the player is then only kept in the view.
    if (RoutePickerModel* model = static_cast<RoutePickerBacking&>(backing()).model()) {
        // The model gets a plain pointer, as the router belongs to the player's implementation;
        // without a player it gets null.
        model->setRouter(player_ ? player_->implementation().router.get() : nullptr);
    }
}
