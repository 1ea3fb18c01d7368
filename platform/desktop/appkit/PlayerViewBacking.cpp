#include "platform/desktop/appkit/PlayerViewBacking.h"

#include "platform/desktop/appkit/AVPlayerImplementation.h"
#include "platform/desktop/awake/ScreenAwake.h"
#include "platform/desktop/controls/MediaKeys.h"
#include "platform/desktop/controls/PlayerViewItem.h"
#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/nowplaying/NowPlaying.h"
#include "platform/desktop/render/VideoItem.h"
#include "platform/desktop/window/QuickWindow.h"

namespace desktop {

PlayerViewBacking::PlayerViewBacking() : ItemBacking(new QQuickItem), connections_(std::make_unique<QObject>())
{
    // Every connection that calls back into the backing goes through
    // connections_, so that none outlives the backing: the item does
    // (its parent item owns it), and its window may still change.
    QObject::connect(item(), &QQuickItem::windowChanged, connections_.get(), [this](QQuickWindow* window) {
        windowChanged(qobject_cast<QuickWindow*>(window));
    });
}

PlayerViewBacking::~PlayerViewBacking() = default;

void PlayerViewBacking::frameDidChange(NSView& view)
{
    view_ = &view;
    ItemBacking::frameDidChange(view);
}

void PlayerViewBacking::setPlayer(const std::shared_ptr<AVPlayer>& player)
{
    nowPlaying_.reset();
    delete content_.data();
    delete model_.data();
    if (!player) {
        return;
    }
    model_ = new PlayerViewModel(player->implementation().engine.get(), player->implementation().router.get(),
                                 item());
    model_->setControlsEnabled(controlsEnabled_);
    auto* content = new PlayerViewItem(model_);
    content_ = content;
    content_->setParent(item());
    content_->setParentItem(item());
    content_->setSize(item()->size());
    QObject::connect(item(), &QQuickItem::widthChanged, content_, [item = item(), content = content_.data()] {
        content->setWidth(item->width());
    });
    QObject::connect(item(), &QQuickItem::heightChanged, content_, [item = item(), content = content_.data()] {
        content->setHeight(item->height());
    });
    content->video()->setEngine(player->implementation().engine.get());
    QObject::connect(content->video(), &VideoItem::frameArrived, model_, &PlayerViewModel::videoFrameArrived);
    windowChanged(qobject_cast<QuickWindow*>(item()->window()));
}

void PlayerViewBacking::setControlsEnabled(bool enabled)
{
    controlsEnabled_ = enabled;
    if (model_ != nullptr) {
        model_->setControlsEnabled(enabled);
    }
}

QRect PlayerViewBacking::placement(const NSView& view) const
{
    auto* window = qobject_cast<QuickWindow*>(item()->window());
    if (window != nullptr && window->videoFillsWindow()) {
        return QRect(QPoint(0, 0), window->size());
    }
    return ItemBacking::placement(view);
}

void PlayerViewBacking::windowChanged(QuickWindow* window)
{
    if (window == nullptr || model_ == nullptr || window == window_) {
        return;
    }
    window_ = window;
    model_->setWindow(window);
    PlayerViewModel* model = model_;
    // Tab or Shift+Tab shows the controls first, so the keyboard reaches them.
    window->onFocusChainRequested = [model = QPointer<PlayerViewModel>(model)] {
        if (model != nullptr) {
            model->noteActivity();
        }
    };
    window->onKeyBeforeItems = [model = QPointer<PlayerViewModel>(model)](int key) {
        return model != nullptr && MediaKeys::act(*model, key);
    };
    QObject::connect(window, &QuickWindow::videoFillsWindowChanged, connections_.get(), [this] {
        if (view_ != nullptr) {
            frameDidChange(*view_);
        }
    });
    // Keys go to the player unless the person moves the focus elsewhere.
    QObject::connect(window, &QWindow::visibleChanged, connections_.get(), [this](bool visible) {
        if (visible && content_ != nullptr && window_ != nullptr && window_->activeFocusItem() == nullptr) {
            content_->video()->forceActiveFocus(Qt::OtherFocusReason);
        }
    });
    awake_ = std::make_unique<ScreenAwake>(window);
    QObject::connect(model_, &PlayerViewModel::playbackChanged, connections_.get(), [this] { keepAwakeWhilePlaying(); });
    QObject::connect(window, &QWindow::visibleChanged, connections_.get(), [this] { keepAwakeWhilePlaying(); });
    keepAwakeWhilePlaying();
    // On the desktop's bus once the window shows, so that joining the bus is
    // not on the way to the first frame; off it once the window closes.
    QObject::connect(window, &QWindow::visibleChanged, connections_.get(), [this](bool visible) {
        if (visible && nowPlaying_ == nullptr && !leftTheBus_) {
            nowPlaying_ = NowPlaying::onSessionBus(model_, window_);
        } else if (!visible && nowPlaying_ != nullptr) {
            nowPlaying_->leave();
            leftTheBus_ = true;
        }
    });
    if (window->isVisible() && nowPlaying_ == nullptr) {
        nowPlaying_ = NowPlaying::onSessionBus(model_, window_);
    }
}

// The display stays awake while the video plays here in a shown window, and
// may sleep the moment it pauses, ends, fails, goes to a receiver or the
// window closes.
void PlayerViewBacking::keepAwakeWhilePlaying()
{
    if (awake_ != nullptr) {
        awake_->setWanted(model_ != nullptr && window_ != nullptr && window_->isVisible() && model_->playsHere());
    }
}

}  // namespace desktop
