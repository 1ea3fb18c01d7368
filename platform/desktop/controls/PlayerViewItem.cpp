#include "platform/desktop/controls/PlayerViewItem.h"

#include "platform/desktop/controls/Bubble.h"
#include "platform/desktop/controls/BusyIndicator.h"
#include "platform/desktop/controls/PlaybackControls.h"
#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/controls/StandIn.h"
#include "platform/desktop/controls/TextLabel.h"
#include "platform/desktop/render/VideoItem.h"
#include "platform/desktop/strings/UserMessages.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

constexpr qreal kBarMargin = 14;
// Between the floating bar and the subtitles above it.
constexpr qreal kSubtitleGap = 6;

}  // namespace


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
                                                        : playingOnSentence(model->remoteName()));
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
    // it appears. Qt Quick draws nothing of an item with no opacity. When the
    // video has the focus, its description says those words already, and a
    // screen reader speaks a change of what the focus says: then the notice
    // stays away, or they would be heard twice.
    const bool shownElsewhere = model_->announcementShownElsewhere();
    const bool saidByFocus = shownElsewhere && video_->hasActiveFocus() && window() != nullptr &&
                             window()->isActive() &&
                             model_->videoDescription().endsWith(model_->announcement());
    notice_->setOpacity(shownElsewhere ? 0 : 1);
    notice_->setVisible(model_->announcementShown() && !saidByFocus);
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

    const qreal barWidth = std::max<qreal>(0, std::min(size.width() - 2 * kBarMargin, PlaybackControls::kMaximumWidth));
    controls_->setSize(QSizeF(barWidth, PlaybackControls::kHeight));
    controls_->setPosition(QPointF((size.width() - barWidth) / 2, size.height() - kBarMargin - PlaybackControls::kHeight));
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
