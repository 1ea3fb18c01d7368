#include "window/OpenPlayerWindow.h"

#include "platform/AVPlayerView.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSColor.h"
#include "platform/NSTextField.h"
#include "request/PlaybackTarget.h"

namespace {

constexpr NSRect kContentRect = NSMakeRect(0, 0, 900, 560);
constexpr NSWindowStyleMask kStyleMask = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                         NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable;
constexpr const char* kTitle = "Tormalune \u00B7 AirPlay";
constexpr NSColor kBackgroundColor = NSColor::colorWithSRGBRed(0, 32.0 / 255, 48.0 / 255, 1);

constexpr NSRect kPlayerViewFrame = NSMakeRect(0, 0, 900, 510);
constexpr NSRect kRoutePickerFrame = NSMakeRect(842, 516, 44, 38);
constexpr const char* kRoutePickerLabel = "AirPlay video";

constexpr const char* kHint = "Choose your AirPlay display \u2192";
constexpr NSColor kHintColor = NSColor::colorWithSRGBRed(0, 0.82, 0.88, 1);
constexpr NSRect kHintFrame = NSMakeRect(16, 524, 800, 24);

}  // namespace

void openPlayerWindow(PlayerWindow& owner, const URL& address, double startPosition)
{
    owner.player = AVPlayer::initWithURL(address);
    owner.player->setAllowsExternalPlayback(true);

    owner.window = NSWindow::initWithContentRect(kContentRect, kStyleMask,
                                                 NSBackingStoreType::NSBackingStoreBuffered, false);
    owner.window->setTitle(kTitle);
    owner.window->setBackgroundColor(kBackgroundColor);
    owner.window->setDelegate(&owner);
    owner.window->setReleasedWhenClosed(false);

    auto playerView = AVPlayerView::initWithFrame(kPlayerViewFrame);
    playerView->setPlayer(owner.player);
    playerView->setControlsStyle(AVPlayerViewControlsStyle::AVPlayerViewControlsStyleFloating);
    playerView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);

    auto routePicker = AVRoutePickerView::initWithFrame(kRoutePickerFrame);
    routePicker->setPlayer(owner.player);
    routePicker->setAccessibilityLabel(kRoutePickerLabel);
    routePicker->setAutoresizingMask(NSViewMinXMargin | NSViewMinYMargin);

    auto hint = NSTextField::labelWithString(kHint);
    hint->setTextColor(kHintColor);
    hint->setFrame(kHintFrame);
    hint->setAutoresizingMask(NSViewWidthSizable | NSViewMinYMargin);

    const auto contentView = owner.window->contentView();
    contentView->addSubview(playerView);
    contentView->addSubview(hint);
    contentView->addSubview(routePicker);

    owner.window->center();
    owner.window->makeKeyAndOrderFront();
    NSApp().activateIgnoringOtherApps(true);

    owner.player->seekToTime(mediaTimeForStartPosition(startPosition));
    owner.player->play();
}
