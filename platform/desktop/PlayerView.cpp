/*
 * Builds the desktop player view: a video surface in a window container, an overlay shown in its
 * place when there is no local picture, and floating controls on top. Keys, pointer moves and
 * control signals meet in PlayerViewWidget, which sends playback commands to the router and reads
 * the state back from it, so both follow the active route. Signals from the engine and router
 * drive updateOverlay() and refresh() in return. AVPlayerView hands the widget its engine and
 * router, while PlayerViewBacking decides where the widget sits.
 */
#include "PlayerViewWidget.h"

#include "Glyphs.h"
#include "PlayerImplementation.h"
#include "VideoSurface.h"
#include "WidgetBacking.h"
#include "platform/AVPlayerView.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int kIdleMilliseconds = 3000;
constexpr double kArrowSeekSeconds = 5;
constexpr int kControlsHeight = 44;
constexpr int kControlsMargin = 14;
constexpr int kControlsMaximumWidth = 640;

// In full screen the view covers the window; otherwise it sits at its frame.
class PlayerViewBacking final : public WidgetBacking {
public:
    explicit PlayerViewBacking(PlayerViewWidget* widget) : WidgetBacking(widget)
    {
        // Entering or leaving full screen changes no NSView frame, so the geometry has to be
        // applied from here. Until frameDidChange() has stored a view, there is nothing to place.
        widget->onFillsWindowChanged = [this, widget] {
            if (widget->parentWidget() != nullptr && view_ != nullptr && view_->superview() != nullptr) {
                widget->setGeometry(placement(*view_));
            }
        };
    }
    void frameDidChange(NSView& view) override
    {
        view_ = &view;
        WidgetBacking::frameDidChange(view);
    }

protected:
    QRect placement(const NSView& view) const override
    {
        // The cast holds because the constructor accepts only a PlayerViewWidget.
        auto* playerView = static_cast<PlayerViewWidget*>(widget());
        if (playerView->fillsWindow() && playerView->parentWidget() != nullptr) {
            return playerView->parentWidget()->rect();
        }
        return WidgetBacking::placement(view);
    }

private:
    NSView* view_ = nullptr;
};

}  // namespace

MediaOverlay::MediaOverlay(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to erase the background first, which obliges paintEvent() to cover every pixel;
    // its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // While the container is hidden, moves without a pressed button land here. QWidget ignores
    // them by default, so they pass on to the parent, whose mouseMoveEvent() brings the controls
    // up.
    setMouseTracking(true);
    hide();
}

void MediaOverlay::showFailure()
{
    mode_ = Mode::Failed;
    show();
    update();
}

void MediaOverlay::showPlayingElsewhere(const QImage& lastFrame, const QString& displayName)
{
    mode_ = Mode::PlayingElsewhere;
    lastFrame_ = lastFrame;
    displayName_ = displayName;
    show();
    update();
}

void MediaOverlay::hideOverlay()
{
    mode_ = Mode::Hidden;
    lastFrame_ = QImage();
    hide();
}

void MediaOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (mode_ == Mode::Failed) {
        // The glyph shrinks with a small view: at 600 by 240 the side is min(96, 200, 80) = 80.
        const int side = std::min({96, width() / 3, height() / 3});
        glyphs::paintFailure(painter, QRectF(rect().center().x() - side / 2.0, rect().center().y() - side / 2.0, side, side),
                             QColor(150, 150, 150));
        return;
    }
    if (mode_ == Mode::PlayingElsewhere) {
        if (!lastFrame_.isNull()) {
            painter.drawImage(rect(), lastFrame_);
            // An alpha of 170 out of 255 darkens the frame by about two thirds, so the light glyph
            // and text stand out.
            painter.fillRect(rect(), QColor(0, 0, 0, 170));
        }
        const int side = std::min({88, width() / 4, height() / 4});
        // Sits above the centre to leave room for the text. With a side of 88 it reaches from 70.4
        // above the centre to 17.6 below, and the text starts 12 further down.
        const QRectF glyph(rect().center().x() - side / 2.0, rect().center().y() - side * 0.8, side, side);
        glyphs::paintAirPlay(painter, glyph, QColor(230, 230, 230));
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        painter.setFont(font);
        painter.setPen(QColor(230, 230, 230));
        const QRectF text(0, glyph.bottom() + 12, width(), painter.fontMetrics().height() * 1.5);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Playing on %1").arg(displayName_));
    }
}

PlayerViewWidget::PlayerViewWidget()
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Video"));

    surface_ = new VideoSurface;
    // The container takes ownership of the surface, which is why the surface is created without a
    // parent.
    container_ = QWidget::createWindowContainer(surface_, this);
    // Keeps keyboard focus on this widget, whose policy is StrongFocus, instead of on the
    // container.
    container_->setFocusPolicy(Qt::NoFocus);
    container_->setMouseTracking(true);
    overlay_ = new MediaOverlay(this);
    controls_ = new PlaybackControls(this);
    controls_->hide();

    // The surface is a window of its own, so its input does not come through this widget's event
    // handlers; these callbacks feed it into the same methods.
    surface_->onPointerMoved = [this] { noteActivity(); };
    surface_->onDoubleClicked = [this] { toggleFullScreen(); };
    surface_->onKeyPressed = [this](QKeyEvent* event) {
        if (!handleKey(event)) {
            event->ignore();
        }
    };

    // Each start() begins the countdown anew, so the timeout comes only after a full interval
    // without activity.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleMilliseconds);
    connect(&idleTimer_, &QTimer::timeout, this, &PlayerViewWidget::hideControlsWhenIdle);

    connect(controls_, &PlaybackControls::activity, this, &PlayerViewWidget::noteActivity);
    connect(controls_, &PlaybackControls::playPauseRequested, this, &PlayerViewWidget::togglePlayPause);
    connect(controls_, &PlaybackControls::seekRequested, this, [this](double seconds, bool exact) {
        if (router_ != nullptr) {
            router_->seekTo(seconds, exact);
        }
    });
    connect(controls_, &PlaybackControls::volumeRequested, this, [this](double percent) {
        if (router_ != nullptr) {
            router_->setVolume(percent);
        }
    });
    connect(controls_, &PlaybackControls::muteRequested, this, [this](bool muted) {
        if (router_ != nullptr) {
            router_->setMuted(muted);
        }
    });
    connect(controls_, &PlaybackControls::fullScreenRequested, this, &PlayerViewWidget::toggleFullScreen);
}

PlayerViewWidget::~PlayerViewWidget() = default;

void PlayerViewWidget::setPlayer(MediaEngine* engine, PlayerRouter* router)
{
    // Without these disconnects a replaced player that is still alive would go on driving the
    // overlay and controls. Both members are QPointers and read null once their object is
    // destroyed.
    if (engine_ != nullptr) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    if (router_ != nullptr) {
        disconnect(router_, nullptr, this, nullptr);
    }
    engine_ = engine;
    router_ = router;
    surface_->attach(engine);
    if (engine == nullptr || router == nullptr) {
        return;
    }
    connect(engine, &MediaEngine::failed, this, &PlayerViewWidget::updateOverlay);
    connect(engine, &MediaEngine::stateChanged, this, &PlayerViewWidget::updateOverlay);
    connect(router, &PlayerRouter::stateChanged, this, &PlayerViewWidget::refresh);
    connect(router, &PlayerRouter::routeChanged, this, &PlayerViewWidget::updateOverlay);
    // Must run during the signal, while the local frame still exists; updateOverlay() later paints
    // it behind the receiver's name.
    connect(router, &PlayerRouter::aboutToRouteAway, this, [this] { lastFrame_ = surface_->grabLastFrame(); });
    // The signals report changes only, so the new player's present state is read once here.
    updateOverlay();
    refresh();
}

void PlayerViewWidget::updateOverlay()
{
    // A remote route takes precedence over a local failure.
    if (router_ != nullptr && router_->isRemote()) {
        container_->hide();
        overlay_->showPlayingElsewhere(lastFrame_, router_->remoteName());
    } else if (engine_ != nullptr && engine_->hasFailed()) {
        container_->hide();
        if (overlay_->mode() != MediaOverlay::Mode::Failed) {
            overlay_->showFailure();
        }
    } else if (overlay_->mode() != MediaOverlay::Mode::Hidden) {
        // Reached only when an overlay was up. With it already hidden, engine state changes leave
        // a frame just grabbed for routing untouched.
        lastFrame_ = QImage();
        overlay_->hideOverlay();
        container_->show();
    }
    controls_->raise();
}

void PlayerViewWidget::setControlsEnabled(bool enabled)
{
    controlsEnabled_ = enabled;
    if (!enabled) {
        controls_->hide();
    }
}

PlaybackState PlayerViewWidget::currentState() const
{
    PlaybackState state = router_ != nullptr ? router_->state() : PlaybackState{};
    // Full screen belongs to this widget, so its own flag overrides whatever the router's state
    // holds.
    state.fullScreen = fillsWindow_;
    return state;
}

void PlayerViewWidget::refresh()
{
    const PlaybackState state = currentState();
    if (controls_->isVisible()) {
        controls_->showState(state);
    }
    // Only a change of the paused flag counts as activity. If every state change did, frequent
    // updates would keep restarting the idle timer and the controls would stay up.
    if (state.paused != wasPaused_) {
        wasPaused_ = state.paused;
        // A paused player keeps its controls up; playing lets them go.
        noteActivity();
    }
}

void PlayerViewWidget::noteActivity()
{
    if (!controlsEnabled_) {
        return;
    }
    if (!controls_->isVisible()) {
        // refresh() skips hidden controls, so they must catch up with the state before they
        // appear.
        controls_->showState(currentState());
        controls_->show();
        controls_->raise();
    }
    unsetCursor();
    surface_->setCursor(Qt::ArrowCursor);
    idleTimer_.start();
}

void PlayerViewWidget::hideControlsWhenIdle()
{
    if (controls_->isInUse() || router_ == nullptr || router_->state().paused) {
        // The timer is single-shot, so it is started again to check later; otherwise the controls
        // would stay up until some new activity.
        idleTimer_.start();
        return;
    }
    controls_->hide();
    // Out of the way, as the controls are, until the pointer moves again.
    surface_->setCursor(Qt::BlankCursor);
}

void PlayerViewWidget::togglePlayPause()
{
    if (router_ != nullptr) {
        router_->togglePlayPause();
    }
}

void PlayerViewWidget::seekBy(double seconds)
{
    if (router_ == nullptr) {
        return;
    }
    const PlaybackState state = router_->state();
    // Clamped to the media: five seconds back from 3 gives 0, and five forward from 98 of 100
    // gives 100. With an unknown duration there is no upper limit.
    double target = std::max(0.0, state.position + seconds);
    if (state.duration) {
        target = std::min(target, *state.duration);
    }
    router_->seekTo(target);
}

void PlayerViewWidget::toggleFullScreen()
{
    setFullScreen(!fillsWindow_);
}

void PlayerViewWidget::setFullScreen(bool fullScreen)
{
    QWidget* top = window();
    // A view that is itself the top-level window has no window to fill, and a request for the
    // present mode changes nothing.
    if (top == nullptr || top == this || fullScreen == fillsWindow_) {
        return;
    }
    // Set before the callback below, because the backing's placement() reads it through
    // fillsWindow().
    fillsWindow_ = fullScreen;
    if (fullScreen) {
        top->showFullScreen();
        raise();
    } else {
        top->showNormal();
        lower();
    }
    if (onFillsWindowChanged) {
        onFillsWindowChanged();
    }
    // noteActivity() does not update controls that are already visible, so the new mode is shown
    // to them here.
    controls_->showState(currentState());
    noteActivity();
}

bool PlayerViewWidget::handleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlayPause();
        break;
    case Qt::Key_Left:
        seekBy(-kArrowSeekSeconds);
        break;
    case Qt::Key_Right:
        seekBy(kArrowSeekSeconds);
        break;
    case Qt::Key_F:
        toggleFullScreen();
        break;
    case Qt::Key_Escape:
        // Outside full screen Escape counts as unhandled, so it can serve something else.
        if (!fillsWindow_) {
            return false;
        }
        setFullScreen(false);
        break;
    case Qt::Key_M:
        if (router_ != nullptr) {
            router_->setMuted(!router_->state().muted);
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (router_ != nullptr) {
            router_->setVolume(router_->state().volume + (event->key() == Qt::Key_Up ? 5 : -5));
        }
        break;
    default:
        return false;
    }
    noteActivity();
    return true;
}

void PlayerViewWidget::resizeEvent(QResizeEvent*)
{
    container_->setGeometry(rect());
    overlay_->setGeometry(rect());
    // At a width of 800 the controls get 640 and start at 80; at 400 they get 372 and start at 14.
    // The lower bound keeps a very narrow view from yielding a negative width.
    const int controlsWidth = std::clamp(width() - 2 * kControlsMargin, 0, kControlsMaximumWidth);
    controls_->setGeometry((width() - controlsWidth) / 2, height() - kControlsHeight - kControlsMargin, controlsWidth,
                           kControlsHeight);
}

void PlayerViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

void PlayerViewWidget::mouseMoveEvent(QMouseEvent*)
{
    noteActivity();
}

void PlayerViewWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    toggleFullScreen();
}

void PlayerViewWidget::showEvent(QShowEvent*)
{
    // Keys reach the player unless the user moves the focus elsewhere.
    if (QWidget* top = window(); top != nullptr && top->focusWidget() == nullptr) {
        setFocus(Qt::OtherFocusReason);
    }
    noteActivity();
}

AVPlayerView::AVPlayerView(NSRect frame, std::unique_ptr<Backing> backing) : NSView(frame, std::move(backing)) {}

std::shared_ptr<AVPlayerView> AVPlayerView::initWithFrame(NSRect frame)
{
    return std::make_shared<AVPlayerView>(frame, std::make_unique<PlayerViewBacking>(new PlayerViewWidget));
}

void AVPlayerView::setPlayer(std::shared_ptr<AVPlayer> player)
{
    // If this drops the last reference to the previous player, the widget's QPointers to its
    // engine and router turn null, and setPlayer() below skips their disconnects.
    player_ = std::move(player);
    if (auto* widget = static_cast<PlayerViewWidget*>(WidgetBacking::of(*this).widget())) {
        widget->setPlayer(player_ ? player_->implementation().engine.get() : nullptr,
                          player_ ? player_->implementation().router.get() : nullptr);
    }
}

void AVPlayerView::setControlsStyle(AVPlayerViewControlsStyle style)
{
    controlsStyle_ = style;
    if (auto* widget = static_cast<PlayerViewWidget*>(WidgetBacking::of(*this).widget())) {
        widget->setControlsEnabled(style != AVPlayerViewControlsStyle::AVPlayerViewControlsStyleNone);
    }
}
