/*
 * Builds the bar's controls, wires what the person does with them to the model, and shows the
 * model's state in them. Requests go out through the callbacks set in the constructor; the answer
 * comes back when the view calls sync() on a state change, or through syncTracks(), which listens
 * to the model itself. A longer time text, a change in whether tracks are offered, or a new size
 * leads to layOut(), which decides what fits and places it. The pointer is handed in by the view
 * through pointerAt().
 */
#include "platform/desktop/controls/PlaybackControls.h"

#include "platform/desktop/controls/ChoiceMenuButton.h"
#include "platform/desktop/controls/ControlButton.h"
#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/controls/TextLabel.h"
#include "platform/desktop/controls/ValueSlider.h"
#include "platform/desktop/strings/UserMessages.h"
#include "platform/desktop/tracks/ChoiceMenuModel.h"
#include "platform/desktop/tracks/PlaybackSpeeds.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

constexpr qreal kRowInset = 10;
constexpr qreal kRowSpacing = 6;
constexpr qreal kVolumeWidth = 80;
// Also the floor for both times in layOut(), so a text growing from 40 to 45 wide still takes 56
// and the slider beside it keeps its place.
constexpr qreal kTimeMinimumWidth = 56;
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

// `bounds` serves twice: as the new button's parent and as the bounds for its tip.
ControlButton* button(const char* objectName, QQuickItem* bounds, std::function<void()> clicked)
{
    auto* made = new ControlButton(bounds);
    made->setObjectName(QString::fromLatin1(objectName));
    made->setTipBounds(bounds);
    made->onClicked = std::move(clicked);
    return made;
}

}  // namespace


PlaybackControls::PlaybackControls(PlayerViewModel* model, QQuickItem* parent) : PaintedItem(parent), model_(model)
{
    setObjectName(QStringLiteral("controls"));
    setFlag(ItemIsFocusScope);
    // A focus scope has active focus while an item inside it does, so this one signal covers every
    // control of the bar.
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
    position_->setSpokenInWords(true);
    // While the handle is held, each move seeks with false; a move without a press, as from a key,
    // seeks with true at once. Dragging to 90 gives seekTo(90, false), and the release below
    // follows with seekTo(90, true).
    position_->onMoved = [this] { model_->seekTo(position_->value(), !position_->pressed()); };
    position_->onPressedChanged = [this](bool pressed) {
        model_->setControlHeld(pressed);
        if (!pressed) {
            model_->seekTo(position_->value(), true);
        }
    };
    // Keys the slider leaves over. An accepted event stops here; an unaccepted one goes on to the
    // view, which handles Home and End as well and would seek a second time. The slider is told of
    // the move before the model is asked, so before a new position can come back through sync().
    position_->onUnhandledKey = [this](QKeyEvent* event) {
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            position_->notePersonMoved();
            model_->seekBy(event->key() == Qt::Key_PageUp ? PlayerViewModel::kPageSeconds
                                                          : -PlayerViewModel::kPageSeconds);
            event->accept();
            break;
        case Qt::Key_Home:
            position_->notePersonMoved();
            model_->seekTo(0, true);
            event->accept();
            break;
        case Qt::Key_End:
            // Without a duration there is no end to go to: the event stays unaccepted, and the
            // slider is not told of a move.
            if (model_->hasDuration()) {
                position_->notePersonMoved();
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
    // Connected before the first sync() below, so that a change made there by follow() is
    // described too. Only %1 is replaced and the last % stays: 49.6 reads as "50%".
    QObject::connect(volume_, &ValueSlider::valueChanged, this, [this] {
        volume_->setAccessibleDescription(QStringLiteral("%1%").arg(std::lround(volume_->value())));
    });

    trackChoices_ = new ChoiceMenuModel(this);
    trackChoices_->onPicked = [this](const ChoiceRow& row) {
        // Two kinds only: a row whose action is not Audio is passed on as a subtitle choice.
        model_->chooseTrack(row.action == ChoiceRow::Action::Audio ? MediaTrack::Kind::Audio : MediaTrack::Kind::Subtitle,
                            row.trackId);
    };
    speedChoices_ = new ChoiceMenuModel(this);
    speedChoices_->onPicked = [this](const ChoiceRow& row) { model_->setSpeed(row.speed); };
    const auto menuButton = [this](const char* objectName, ChoiceMenuModel* choices, Glyph glyph, const QString& name) {
        auto* made = new ChoiceMenuButton(choices, this);
        made->setObjectName(QString::fromLatin1(objectName));
        made->setTipBounds(this);
        made->setGlyph(glyph);
        made->setName(name);
        // Open, its menu keeps the bar from hiding under it.
        made->onMenuOpenChanged = [this](bool open) { model_->setControlHeld(open); };
        return made;
    };
    tracks_ = menuButton("tracks", trackChoices_, Glyph::Subtitles, QStringLiteral("Audio and subtitles"));
    speed_ = menuButton("speed", speedChoices_, Glyph::Speed, QStringLiteral("Playback speed"));
    QObject::connect(model_, &PlayerViewModel::tracksChanged, this, &PlaybackControls::syncTracks);

    fullScreen_ = button("fullScreen", this, [this] { model_->toggleFullScreen(); });

    // A time's text can outgrow its room, and the slider must then give way. sync() sets these
    // texts, so it can run layOut() from here on, which reads every control: they must all exist
    // before the calls below.
    for (TextLabel* label : {elapsed_, remaining_}) {
        QObject::connect(label, &QQuickItem::implicitWidthChanged, this, &PlaybackControls::layOut);
    }
    syncTracks();
    sync();
    layOut();
}

void PlaybackControls::syncTracks()
{
    if (model_ == nullptr) {
        return;
    }
    const TrackChoices choices = model_->trackChoices();
    // The rows are replaced at each change of tracks, but the bar is laid out again only when the
    // button comes or goes.
    trackChoices_->setRows(choices.rows());
    const bool offered = choices.offersChoice();
    if (offered != tracksOffered_) {
        tracksOffered_ = offered;
        layOut();
    }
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
        // Tested before the end, so a player that reports both offers Retry.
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
    // The range goes before the value, so that follow() works against the new duration. Without a
    // place, 0 in a range of 0 to 1 leaves the bar empty while the range itself still has a
    // length.
    position_->setRange(0, placed ? model->duration() : 1);
    position_->follow(placed ? model->position() : 0);
    position_->setEnabled(placed);
    position_->setAccessibleDescription(placed ? model->positionText() : QString());
    remaining_->setText(model->remainingText());
    mute_->setGlyph(model->muted() ? Glyph::Muted : Glyph::Volume);
    mute_->setName(model->muted() ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    volume_->follow(model->volume());
    // Compared first: sync() runs with every position shown.
    if (model->speed() != shownSpeed_) {
        // The member starts at -1, so the first sync() fills the menu for any other speed; later
        // ones leave its rows alone until the speed changes.
        shownSpeed_ = model->speed();
        speedChoices_->setRows(PlaybackSpeeds::rows(shownSpeed_));
        speed_->setAccessibleDescription(speedLabel(shownSpeed_));
    }
    fullScreen_->setGlyph(model->fullScreen() ? Glyph::LeaveFullScreen : Glyph::EnterFullScreen);
    fullScreen_->setName(model->fullScreen() ? QStringLiteral("Exit full screen") : QStringLiteral("Enter full screen"));
}

void PlaybackControls::layOut()
{
    // The room between the insets: a bar 320 wide has 300. Before the bar has a size this is 0,
    // not negative.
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
    // In the order they are dropped, which is not the order on screen: the loop below walks it
    // from the end, so mute is kept longest and volume goes first.
    const Optional optional[] = {{volume_, kVolumeWidth}, {speed_, button},        {remaining_, remainingWidth},
                                 {elapsed_, elapsedWidth}, {tracks_, button}, {mute_, button}};
    // What always stays: play, full screen, the slider at its least, and the gaps on both sides of
    // the slider. With buttons 32 wide that is 64 + 60 + 12 = 136.
    qreal needed = 2 * button + kPositionMinimumWidth + 2 * kRowSpacing;
    std::size_t kept = 0;
    for (std::size_t index = std::size(optional); index-- > 0;) {
        if (optional[index].item == tracks_ && !tracksOffered_) {
            // Counted all the same, because `dropped` is an index into the whole array: left out,
            // the count would hide one more item at the front that does fit.
            ++kept;  // nothing to choose: not shown, and no room taken
            continue;
        }
        // Kept from the most needed (the last) on, while they fit.
        if (needed + optional[index].width + kRowSpacing > row) {
            // Stops at the first that does not fit, even if a narrower one follows, so the kept
            // items are always an unbroken run at the end. With a row of 300, buttons of 32 and
            // times of 56, mute, tracks and elapsed bring 136 to 274; the remaining time would
            // make 336, so it, speed and volume are dropped.
            break;
        }
        needed += optional[index].width + kRowSpacing;
        ++kept;
    }
    const std::size_t dropped = std::size(optional) - kept;
    for (std::size_t index = 0; index < std::size(optional); ++index) {
        optional[index].item->setVisible(index >= dropped && (optional[index].item != tracks_ || tracksOffered_));
    }
    // The position slider takes what the other items leave.
    const qreal positionWidth = std::max<qreal>(0, row - needed + kPositionMinimumWidth);
    qreal x = kRowInset;
    const auto place = [&](QQuickItem* item, qreal itemWidth, bool fullHeight) {
        item->setWidth(itemWidth);
        if (fullHeight) {
            item->setHeight(height());
        } else {
            // The height must be settled before the next step centres the item by it; an item with
            // no implicit height keeps the one it has.
            item->setHeight(item->implicitHeight() > 0 ? item->implicitHeight() : item->height());
        }
        // Rounded to a whole coordinate: an item 17 high in a bar of 44 would start at 13.5 and
        // starts at 14.
        item->setPosition(QPointF(x, std::round((height() - item->height()) / 2)));
        x += itemWidth + kRowSpacing;
    };
    const auto placeIfShown = [&](QQuickItem* item, qreal itemWidth, bool fullHeight) {
        if (item->isVisible()) {
            place(item, itemWidth, fullHeight);
        }
    };
    // Each call moves `x` past the item it placed, so the order of these calls is the order on
    // screen, from left to right.
    place(playPause_, button, false);
    placeIfShown(elapsed_, elapsedWidth, false);
    place(position_, positionWidth, true);
    placeIfShown(remaining_, remainingWidth, false);
    placeIfShown(mute_, button, false);
    placeIfShown(volume_, kVolumeWidth, true);
    placeIfShown(tracks_, button, false);
    placeIfShown(speed_, button, false);
    place(fullScreen_, button, false);
}

void PlaybackControls::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PaintedItem::geometryChange(newGeometry, oldGeometry);
    // The controls are placed in the bar's own coordinates, so a bar that only moves needs no new
    // layout.
    if (newGeometry.size() != oldGeometry.size()) {
        layOut();
    }
}

void PlaybackControls::pointerAt(QPointF point, bool inside)
{
    // The view calls this after showing or hiding the bar too, with the pointer at rest: a hidden
    // bar clears every hover and counts as left.
    const bool shown = inside && isVisible();
    for (ControlButton* each : {playPause_, mute_, static_cast<ControlButton*>(tracks_),
                                static_cast<ControlButton*>(speed_), fullScreen_}) {
        each->setHovered(shown && each->contains(mapToItem(each, point)));
    }
    const bool nowInside = shown && contains(point);
    if (nowInside != pointerInside_) {
        // Stored before the model is told: should that call lead back here through the view, it
        // finds nothing changed and stops.
        pointerInside_ = nowInside;
        if (model_ != nullptr) {
            model_->setPointerInControls(nowInside);
        }
    }
}

void PlaybackControls::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    // An alpha of 235 out of 255, about 92%, lets a little of the video through.
    painter->setBrush(QColor(30, 32, 36, 235));
    painter->drawRoundedRect(boundingRect(), 10, 10);
}

}  // namespace desktop
