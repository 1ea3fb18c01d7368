/*
 * Connects the player view to its desktop backing: the view keeps the player and the controls
 * style, and hands each change on to the backing.
 */
#include "platform/desktop/appkit/PlayerViewBacking.h"
#include "platform/AVPlayerView.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

namespace {

PlayerViewBacking& backingOf(const AVPlayerView& view)
{
    // The cast is unchecked and relies on initWithFrame(), which gives the view a
    // PlayerViewBacking; another backing passed to the constructor would break it.
    return static_cast<PlayerViewBacking&>(view.backing());
}

}  // namespace

AVPlayerView::AVPlayerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVPlayerView> AVPlayerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVPlayerView>(frame, std::make_unique<PlayerViewBacking>());
}

void AVPlayerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    player_ = std::move(player);
    // Passes the member, as the parameter was moved from above.
    backingOf(*this).setPlayer(player_);
}

void AVPlayerView::setControlsStyle(AVPlayerViewControlsStyle style)
{
    controlsStyle_ = style;
    backingOf(*this).setControlsEnabled(style != AVPlayerViewControlsStyle::AVPlayerViewControlsStyleNone);
}
