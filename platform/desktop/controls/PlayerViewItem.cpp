#include "platform/desktop/controls/PlayerViewItem.h"

#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/render/VideoItem.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

constexpr qreal kBarHeight = 44;
constexpr qreal kBarMaximumWidth = 640;
constexpr qreal kBarMargin = 14;
constexpr qreal kRowInset = 10;
constexpr qreal kRowSpacing = 6;
constexpr qreal kVolumeWidth = 80;
constexpr qreal kTimeMinimumWidth = 56;
// Between the floating bar and the subtitles above it.
constexpr qreal kSubtitleGap = 6;
// The least the position slider needs to be of use.
constexpr qreal kPositionMinimumWidth = 60;

TextLabel* timeLabel(const char* objectName, const QString& name, QQuickItem* parent)
{
    auto* label = new TextLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setMonospace();
    label->setPixelSize(12);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(kTimeMinimumWidth);
    // Static text with the time as its description, and its text interface
    // readable, so that assistive tools can read the time itself.
    label->setAccessible(true, true);
    label->setAccessibleName(name);
    return label;
}

ControlButton* button(const char* objectName, QQuickItem* bounds, std::function<void()> clicked)
{
    auto* made = new ControlButton(bounds);
    made->setObjectName(QString::fromLatin1(objectName));
    made->setTipBounds(bounds);
    made->onClicked = std::move(clicked);
    return made;
}

}  // namespace

// --- PlaybackControls

PlaybackControls::PlaybackControls(PlayerViewModel* model, QQuickItem* parent) : PaintedItem(parent), model_(model)
{
    setObjectName(QStringLiteral("controls"));
    setFlag(ItemIsFocusScope);
    QObject::connect(this, &QQuickItem::activeFocusChanged, this, [this](bool focused) {
        if (model_ != nullptr) {
            model_->setFocusInControls(focused);
        }
    });

    playPause_ = button("playPause", this, [this] { model_->togglePlayPause(); });
    elapsed_ = timeLabel("elapsed", QStringLiteral("Elapsed time"), this);

    position_ = new ValueSlider(this);
    position_->setObjectName(QStringLiteral("position"));
    position_->setName(QStringLiteral("Playback position"));
    position_->setStepSize(5);
    position_->setFillColor(QColor(0, 209, 224));
    position_->setHandleSize(14);
    position_->onMoved = [this] { model_->seekTo(position_->value(), !position_->pressed()); };
    position_->onPressedChanged = [this](bool pressed) {
        model_->setControlHeld(pressed);
        if (!pressed) {
            model_->seekTo(position_->value(), true);
        }
    };
    position_->onUnhandledKey = [this](QKeyEvent* event) {
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            model_->seekBy(event->key() == Qt::Key_PageUp ? PlayerViewModel::kPageSeconds
                                                          : -PlayerViewModel::kPageSeconds);
            event->accept();
            break;
        case Qt::Key_Home:
            model_->seekTo(0, true);
            event->accept();
            break;
        case Qt::Key_End:
            if (model_->hasDuration()) {
                model_->seekTo(model_->duration(), true);
                event->accept();
            }
            break;
        default:
            break;
        }
    };

    remaining_ = timeLabel("remaining", QStringLiteral("Remaining time"), this);
    mute_ = button("mute", this, [this] { model_->toggleMute(); });

    volume_ = new ValueSlider(this);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setName(QStringLiteral("Volume"));
    volume_->setRange(0, 100);
    volume_->setStepSize(5);
    volume_->onMoved = [this] { model_->setVolume(volume_->value()); };
    volume_->onPressedChanged = [this](bool pressed) { model_->setControlHeld(pressed); };
    QObject::connect(volume_, &ValueSlider::valueChanged, this, [this] {
        volume_->setAccessibleDescription(QStringLiteral("%1%").arg(std::lround(volume_->value())));
    });

    fullScreen_ = button("fullScreen", this, [this] { model_->toggleFullScreen(); });

    for (TextLabel* label : {elapsed_, remaining_}) {
        QObject::connect(label, &QQuickItem::implicitWidthChanged, this, &PlaybackControls::layOut);
    }
    sync();
    layOut();
}

void PlaybackControls::sync()
{
    PlayerViewModel* model = model_;
    if (model == nullptr) {
        return;
    }
    const bool paused = model->paused();
    // What the button does next: after a failure it tries again, at the end
    // it plays from the start.
    if (model->failed()) {
        playPause_->setGlyph(Glyph::Replay);
        playPause_->setName(QStringLiteral("Retry"));
    } else if (model->ended()) {
        playPause_->setGlyph(Glyph::Replay);
        playPause_->setName(QStringLiteral("Replay"));
    } else {
        playPause_->setGlyph(paused ? Glyph::Play : Glyph::Pause);
        playPause_->setName(paused ? QStringLiteral("Play") : QStringLiteral("Pause"));
    }
    // What happens now, when it is not what the name says yet.
    playPause_->setAccessibleDescription(model->waiting() && !paused ? QStringLiteral("Loading") : QString());
    elapsed_->setText(model->elapsedText());
    // Without a duration there is no place on the bar to show: it stays
    // empty (while the first bytes are awaited, after a failure), never
    // drawn full as if at the end.
    const bool placed = model->hasDuration() && !model->failed();
    position_->setRange(0, placed ? model->duration() : 1);
    position_->follow(placed ? model->position() : 0);
    position_->setEnabled(placed);
    position_->setAccessibleDescription(placed ? model->positionText() : QString());
    remaining_->setText(model->remainingText());
    mute_->setGlyph(model->muted() ? Glyph::Muted : Glyph::Volume);
    mute_->setName(model->muted() ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    volume_->follow(model->volume());
    fullScreen_->setGlyph(model->fullScreen() ? Glyph::LeaveFullScreen : Glyph::EnterFullScreen);
    fullScreen_->setName(model->fullScreen() ? QStringLiteral("Exit full screen") : QStringLiteral("Enter full screen"));
}

void PlaybackControls::layOut()
{
    const qreal row = std::max<qreal>(0, width() - 2 * kRowInset);
    const qreal button = playPause_->width();
    const qreal elapsedWidth = std::max(kTimeMinimumWidth, elapsed_->implicitWidth());
    const qreal remainingWidth = std::max(kTimeMinimumWidth, remaining_->implicitWidth());
    // In a narrow window the least needed parts go first (the volume slider,
    // the remaining time, the elapsed time, the mute button), so that play,
    // the position slider and full screen always stay, whole.
    struct Optional {
        QQuickItem* item;
        qreal width;
    };
    const Optional optional[] = {{volume_, kVolumeWidth}, {remaining_, remainingWidth}, {elapsed_, elapsedWidth},
                                 {mute_, button}};
    qreal needed = 2 * button + kPositionMinimumWidth + 2 * kRowSpacing;
    std::size_t kept = 0;
    for (std::size_t index = std::size(optional); index-- > 0;) {
        // Kept from the most needed (the last) on, while they fit.
        if (needed + optional[index].width + kRowSpacing > row) {
            break;
        }
        needed += optional[index].width + kRowSpacing;
        ++kept;
    }
    const std::size_t dropped = std::size(optional) - kept;
    for (std::size_t index = 0; index < std::size(optional); ++index) {
        optional[index].item->setVisible(index >= dropped);
    }
    // The position slider takes what the other items leave.
    const qreal positionWidth = std::max<qreal>(0, row - needed + kPositionMinimumWidth);
    qreal x = kRowInset;
    const auto place = [&](QQuickItem* item, qreal itemWidth, bool fullHeight) {
        item->setWidth(itemWidth);
        if (fullHeight) {
            item->setHeight(height());
        } else {
            item->setHeight(item->implicitHeight() > 0 ? item->implicitHeight() : item->height());
        }
        item->setPosition(QPointF(x, std::round((height() - item->height()) / 2)));
        x += itemWidth + kRowSpacing;
    };
    const auto placeIfShown = [&](QQuickItem* item, qreal itemWidth, bool fullHeight) {
        if (item->isVisible()) {
            place(item, itemWidth, fullHeight);
        }
    };
    place(playPause_, button, false);
    placeIfShown(elapsed_, elapsedWidth, false);
    place(position_, positionWidth, true);
    placeIfShown(remaining_, remainingWidth, false);
    placeIfShown(mute_, button, false);
    placeIfShown(volume_, kVolumeWidth, true);
    place(fullScreen_, button, false);
}

void PlaybackControls::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        layOut();
    }
}

void PlaybackControls::pointerAt(QPointF point, bool inside)
{
    const bool shown = inside && isVisible();
    for (ControlButton* each : {playPause_, mute_, fullScreen_}) {
        each->setHovered(shown && each->contains(mapToItem(each, point)));
    }
    const bool nowInside = shown && contains(point);
    if (nowInside != pointerInside_) {
        pointerInside_ = nowInside;
        if (model_ != nullptr) {
            model_->setPointerInControls(nowInside);
        }
    }
}

void PlaybackControls::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(30, 32, 36, 235));
    painter->drawRoundedRect(boundingRect(), 10, 10);
}

// --- PlayerViewItem

PlayerViewItem::PlayerViewItem(PlayerViewModel* model, QQuickItem* parent) : QQuickItem(parent), model_(model)
{
    setClip(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);

    video_ = new VideoItem(this);
    video_->setObjectName(QStringLiteral("video"));
    video_->setFocus(true);
    QObject::connect(video_, &VideoItem::activated, model, &PlayerViewModel::togglePlayPause);

    // Failure: a plain glyph and one line saying why.
    failure_ = new StandIn({Glyph::Failure, QColor(150, 150, 150), 96, 3, 0, 14, QColor(200, 200, 200), 15}, this);
    // Elsewhere: the last frame, dimmed, under the AirPlay glyph.
    elsewhere_ = new StandIn({Glyph::AirPlay, QColor(230, 230, 230), 88, 4, 0.3, 12, QColor(230, 230, 230), 17}, this);

    // Loading: discreet, over the video, taking no room of its own. It turns
    // in twelve steps, ten a second, timed by the model: each step costs the
    // window a whole frame, the video drawn again beneath it.
    busy_ = new BusyIndicator(this);
    busy_->setObjectName(QStringLiteral("busy"));
    busyText_ = new TextLabel(this);
    busyText_->setPixelSize(15);
    busyText_->setColor(QColor(230, 230, 230));
    busyText_->setOutline(QColor(0, 0, 0, 0xa0));
    busyText_->setAlignment(Qt::AlignCenter);

    controls_ = new PlaybackControls(model, this);

    // What became of routing, a failure, a long wait: shown for a while and
    // read out by screen readers as it appears.
    notice_ = new Bubble(Bubble::Kind::Notice, this);
    notice_->setObjectName(QStringLiteral("notice"));

    for (StandIn* standIn : {failure_, elsewhere_}) {
        QObject::connect(standIn, &QQuickItem::visibleChanged, this, [this, standIn] { sizeStandIn(standIn); });
    }
    QObject::connect(busyText_, &QQuickItem::implicitWidthChanged, this, &PlayerViewItem::layOut);
    QObject::connect(notice_, &QQuickItem::widthChanged, this, &PlayerViewItem::layOut);
    QObject::connect(model, &PlayerViewModel::stateChanged, this, &PlayerViewItem::sync);
    QObject::connect(model, &PlayerViewModel::controlsShownChanged, this, &PlayerViewItem::syncControlsShown);
    QObject::connect(model, &PlayerViewModel::busyStepChanged, busy_, [this] { busy_->setStep(model_->busyStep()); });
    QObject::connect(model, &PlayerViewModel::captureStillRequested, video_, &VideoItem::captureStill);
    // The still comes a frame after the view turned to it: the cover over it
    // turns from black to a veil then.
    QObject::connect(video_, &VideoItem::hasStillChanged, this, &PlayerViewItem::sync);
    // Shown again for each announcement, even the same words, so that screen
    // readers hear it again; hidden when the model says its time is up.
    QObject::connect(model, &PlayerViewModel::announcementChanged, this, &PlayerViewItem::announce);
    sync();
    syncControlsShown();
}

void PlayerViewItem::sync()
{
    PlayerViewModel* model = model_;
    if (model == nullptr) {
        return;
    }
    video_->setShowsVideo(!model->failed() && !model->remote());
    video_->setShowsStill(model->remote());
    video_->setAccessibleDescription(model->videoDescription());
    video_->setBusy(model->waiting());

    failure_->setText(model->failureText());
    failure_->setVisible(model->failed());
    elsewhere_->setBackdrop(video_->hasStill() ? QColor(0, 0, 0, 0xaa) : QColor(Qt::black));
    elsewhere_->setText(!model->waitingText().isEmpty() ? model->waitingText()
                                                        : QStringLiteral("Playing on ") + model->remoteName());
    elsewhere_->setVisible(model->remote());

    busy_->setVisible(model->waiting() && !model->remote());
    busyText_->setText(model->waitingText());
    busyText_->setVisible(busy_->isVisible() && !model->waitingText().isEmpty());

    controls_->sync();
}

void PlayerViewItem::syncControlsShown()
{
    const bool shown = model_ != nullptr && model_->controlsShown();
    controls_->setVisible(shown);
    // Subtitles go above the bar while it shows, and back down when it hides.
    video_->setCoveredFoot(shown ? height() - controls_->y() + kSubtitleGap : 0);
    controls_->pointerAt(mapToItem(controls_, pointer_), pointerInside_);
    setCursor(QCursor(shown ? Qt::ArrowCursor : Qt::BlankCursor));
}

void PlayerViewItem::announce()
{
    notice_->setVisible(false);
    notice_->setMessage(model_->announcement());
    layOut();
    // Words already on screen (under the failure glyph, say) are not shown
    // twice; the notice is still there for screen readers, which read it as
    // it appears. Qt Quick draws nothing of an item with no opacity.
    notice_->setOpacity(model_->announcementShownElsewhere() ? 0 : 1);
    notice_->setVisible(model_->announcementShown());
}

void PlayerViewItem::layOut()
{
    const QSizeF size = this->size();
    video_->setSize(size);
    for (StandIn* standIn : {failure_, elsewhere_}) {
        sizeStandIn(standIn);
    }
    busy_->setPosition(QPointF((size.width() - busy_->width()) / 2, (size.height() - busy_->height()) / 2));
    busyText_->setSize(QSizeF(busyText_->implicitWidth(), busyText_->implicitHeight()));
    busyText_->setPosition(QPointF((size.width() - busyText_->width()) / 2, busy_->y() + busy_->height() + 10));

    const qreal barWidth = std::max<qreal>(0, std::min(size.width() - 2 * kBarMargin, kBarMaximumWidth));
    controls_->setSize(QSizeF(barWidth, kBarHeight));
    controls_->setPosition(QPointF((size.width() - barWidth) / 2, size.height() - kBarMargin - kBarHeight));
    syncControlsShown();

    notice_->setMaximumWidth(size.width() - 2 * kBarMargin);
    notice_->setPosition(QPointF((size.width() - notice_->width()) / 2, 12));
}

// Qt Quick paints an item with contents whenever it changes, shown or not: a
// stand-in the size of the view would keep two whole-view images (and their
// textures) for nothing. Sized only while shown.
void PlayerViewItem::sizeStandIn(StandIn* standIn)
{
    standIn->setSize(standIn->isVisible() ? size() : QSizeF());
}

void PlayerViewItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        layOut();
    }
}

void PlayerViewItem::keyPressEvent(QKeyEvent* event)
{
    PlayerViewModel* model = model_;
    if (model == nullptr) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        model->togglePlayPause();
        break;
    case Qt::Key_Left:
        model->seekBy(-PlayerViewModel::kStepSeconds);
        break;
    case Qt::Key_Right:
        model->seekBy(PlayerViewModel::kStepSeconds);
        break;
    case Qt::Key_Home:
        model->seekTo(0, true);
        break;
    case Qt::Key_End:
        if (!model->hasDuration()) {
            event->ignore();
            return;
        }
        model->seekTo(model->duration(), true);
        break;
    case Qt::Key_F:
        model->toggleFullScreen();
        break;
    case Qt::Key_M:
        model->toggleMute();
        break;
    case Qt::Key_Up:
        model->setVolume(model->volume() + 5);
        break;
    case Qt::Key_Down:
        model->setVolume(model->volume() - 5);
        break;
    case Qt::Key_Escape:
        if (!model->fullScreen()) {
            event->ignore();
            return;
        }
        model->leaveFullScreen();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    model->noteActivity();
}

void PlayerViewItem::pointerAt(QPointF point, bool inside)
{
    pointer_ = point;
    pointerInside_ = inside;
    controls_->pointerAt(mapToItem(controls_, point), inside);
}

void PlayerViewItem::hoverEnterEvent(QHoverEvent* event)
{
    model_->noteActivity();
    pointerAt(event->position(), true);
}

void PlayerViewItem::hoverMoveEvent(QHoverEvent* event)
{
    // Qt Quick repeats the pointer's place with each frame the scene changes
    // in (so that items moving under it learn of it): only real movement is
    // the person's activity.
    if (!pointerInside_ || event->position() != pointer_) {
        model_->noteActivity();
    }
    pointerAt(event->position(), true);
}

void PlayerViewItem::hoverLeaveEvent(QHoverEvent* event)
{
    pointerAt(event->position(), false);
}

void PlayerViewItem::mousePressEvent(QMouseEvent* event)
{
    video_->forceActiveFocus(Qt::MouseFocusReason);
    model_->noteActivity();
    event->accept();
}

void PlayerViewItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    model_->toggleFullScreen();
    event->accept();
}

}  // namespace desktop
