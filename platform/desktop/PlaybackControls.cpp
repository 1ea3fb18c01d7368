/*
 * Builds the playback bar and keeps two flows apart: showState() writes playback state into the
 * widgets, and the widgets' own signals go out as requests. A click does not change the bar's
 * stored state; that waits for the next showState(). Both sliders emit valueChanged for code as
 * well as for the user, so updating_ marks the writes made by showState() and stops them from
 * coming back as requests. The seek bar counts in milliseconds, while the signals and
 * PlaybackState use seconds. Pointer and key events from the child widgets pass through an event
 * filter that turns them into activity().
 */
#include "PlaybackControls.h"

#include "Glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kCornerRadius = 10;
const QColor kBarColor{30, 32, 36};
const QColor kAccent = QColor::fromRgbF(0, 0.82f, 0.88f);

// A click on a slider's groove jumps there, as on every media player.
class ControlsStyle final : public QProxyStyle {
public:
    // The hint's answer is a set of mouse buttons, here just the left one. Other hints go on to
    // the base style, so the sliders otherwise look and act as usual.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The buttons show just an icon, so the name serves both as tooltip and as the text for screen
// readers. With Qt::TabFocus a click does not take the keyboard focus.
QToolButton* makeButton(QWidget* parent, const QIcon& icon, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

QLabel* makeTimeLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    label->setFont(font);
    // Measured after setFont(), since the width depends on the font. Reserving room for hours and
    // a minus sign keeps the seek bar from shifting as the digits change; being a minimum, it
    // still lets longer texts grow.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-0:00:00")));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// Fractions are dropped, not rounded: 3723.9 gives total 3723, so hours 1, minutes 62 % 60 = 2 and
// rest 3, shown as "1:02:03". Below an hour the minutes are not padded: 123 gives "2:03".
QString formatPlaybackTime(double seconds)
{
    // NaN compares false with everything, so the sign test alone would let it through to the
    // integer conversion.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    const auto total = static_cast<long long>(std::floor(seconds));
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long rest = total % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

PlaybackControls::PlaybackControls(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    // Without this, Qt would turn the parent widgets into native windows as well.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Playback controls"));

    // QWidget::setStyle() does not take ownership, so the bar becomes the parent of the one style
    // that both sliders share.
    auto* style = new ControlsStyle;
    style->setParent(this);
    QPalette palette;
    palette.setColor(QPalette::Window, kBarColor);
    palette.setColor(QPalette::WindowText, glyphs::kForeground);
    palette.setColor(QPalette::Button, kBarColor.lighter(140));
    palette.setColor(QPalette::ButtonText, glyphs::kForeground);
    palette.setColor(QPalette::Base, kBarColor.lighter(160));
    palette.setColor(QPalette::Highlight, kAccent);
    setPalette(palette);

    playPause_ = makeButton(this, glyphs::play(), QStringLiteral("Play"));
    elapsed_ = makeTimeLabel(this, QStringLiteral("Elapsed time"));
    seekBar_ = new QSlider(Qt::Horizontal, this);
    seekBar_->setAccessibleName(QStringLiteral("Playback position"));
    seekBar_->setFocusPolicy(Qt::TabFocus);
    seekBar_->setStyle(style);
    // Milliseconds: an arrow key moves 5 seconds, a page key 30.
    seekBar_->setSingleStep(5000);
    seekBar_->setPageStep(30000);
    remaining_ = makeTimeLabel(this, QStringLiteral("Remaining time"));
    mute_ = makeButton(this, glyphs::volume(false), QStringLiteral("Mute"));
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setAccessibleName(QStringLiteral("Volume"));
    volume_->setFocusPolicy(Qt::TabFocus);
    volume_->setStyle(style);
    volume_->setRange(0, 100);
    volume_->setFixedWidth(80);
    fullScreen_ = makeButton(this, glyphs::fullScreen(false), QStringLiteral("Enter full screen"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    layout->addWidget(playPause_);
    layout->addWidget(elapsed_);
    layout->addWidget(seekBar_, 1);
    layout->addWidget(remaining_);
    layout->addWidget(mute_);
    layout->addWidget(volume_);
    layout->addWidget(fullScreen_);

    // Has to come after the children are made, since it covers those that exist now. Mouse
    // tracking reports moves with no button held, and the filter is needed because a move over a
    // child goes to the child, not to mouseMoveEvent() here.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }

    connect(playPause_, &QToolButton::clicked, this, &PlaybackControls::playPauseRequested);
    // Asks for the opposite of the state last shown, so the request names the wanted result
    // instead of a toggle.
    connect(mute_, &QToolButton::clicked, this, [this] { emit muteRequested(!state_.muted); });
    connect(fullScreen_, &QToolButton::clicked, this, &PlaybackControls::fullScreenRequested);
    // During a drag showState() leaves the elapsed label alone, so it is updated here to follow
    // the handle. The false marks a passing position; the release below sends the final one as
    // exact.
    connect(seekBar_, &QSlider::sliderMoved, this, [this](int value) {
        elapsed_->setText(formatPlaybackTime(value / 1000.0));
        emit seekRequested(value / 1000.0, false);
    });
    connect(seekBar_, &QSlider::sliderReleased, this, [this] { emit seekRequested(seekBar_->value() / 1000.0, true); });
    connect(seekBar_, &QSlider::valueChanged, this, [this](int value) {
        // Keys and clicks on the groove; drags are handled above.
        if (!updating_ && !seekBar_->isSliderDown()) {
            emit seekRequested(value / 1000.0, true);
        }
    });
    // Unlike seeking, a volume drag needs no separate case: each new value is reported as it
    // comes.
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        if (!updating_) {
            emit volumeRequested(value);
        }
    });
    // state_ is compared with itself here, so no button is touched. The icons and names given
    // above must therefore match the defaults in PlaybackState: paused, not muted, not full
    // screen.
    showState(state_);
}

void PlaybackControls::showState(const PlaybackState& state)
{
    // Compared before state_ is overwritten, so that icons and tooltips are set again just when
    // they change, however often the position is updated.
    const bool pausedChanged = state.paused != state_.paused;
    const bool mutedChanged = state.muted != state_.muted;
    const bool fullScreenChanged = state.fullScreen != state_.fullScreen;
    state_ = state;
    // setRange() and setValue() emit valueChanged before they return. Without this flag each
    // position update would send a seek request.
    updating_ = true;

    if (pausedChanged) {
        const QString name = state.paused ? QStringLiteral("Play") : QStringLiteral("Pause");
        playPause_->setIcon(state.paused ? glyphs::play() : glyphs::pause());
        playPause_->setAccessibleName(name);
        playPause_->setToolTip(name);
    }
    if (mutedChanged) {
        const QString name = state.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute");
        mute_->setIcon(glyphs::volume(state.muted));
        mute_->setAccessibleName(name);
        mute_->setToolTip(name);
    }
    if (fullScreenChanged) {
        const QString name = state.fullScreen ? QStringLiteral("Exit full screen") : QStringLiteral("Enter full screen");
        fullScreen_->setIcon(glyphs::fullScreen(state.fullScreen));
        fullScreen_->setAccessibleName(name);
        fullScreen_->setToolTip(name);
    }

    const double duration = state.duration.value_or(0);
    // With an unknown or zero duration there is nowhere to seek to.
    seekBar_->setEnabled(state.duration.has_value() && duration > 0);
    // While the user holds the handle, playback must not pull it away. The remaining time below
    // still follows playback.
    if (!seekBar_->isSliderDown()) {
        // The cap of 2e9 milliseconds, about 555 hours, keeps the value inside a 32-bit int. A
        // duration of 90.5 seconds gives a maximum of 90500.
        const int maximum = static_cast<int>(std::min(duration * 1000, 2e9));
        if (seekBar_->maximum() != maximum) {
            seekBar_->setRange(0, maximum);
        }
        // Set after the range, because the slider cuts a value to the range it has at that moment.
        seekBar_->setValue(static_cast<int>(std::clamp(state.position * 1000, 0.0, 2e9)));
        const QString elapsed = formatPlaybackTime(state.position);
        if (elapsed_->text() != elapsed) {
            elapsed_->setText(elapsed);
        }
    }
    // An unknown duration leaves the label empty. With a duration of 120 and a position of 45.5
    // the difference is 74.5, shown as "-1:14"; a position past the end counts as zero left.
    const QString remaining =
        state.duration ? QStringLiteral("-") + formatPlaybackTime(std::max(0.0, duration - state.position)) : QString();
    if (remaining_->text() != remaining) {
        remaining_->setText(remaining);
    }
    if (!volume_->isSliderDown()) {
        volume_->setValue(static_cast<int>(std::lround(state.volume)));
    }
    updating_ = false;
}

// The sliders are asked separately because a drag can carry the pointer off the bar while the
// button is still held.
bool PlaybackControls::isInUse() const
{
    return seekBar_->isSliderDown() || volume_->isSliderDown() || underMouse();
}

void PlaybackControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBarColor);
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}

void PlaybackControls::resizeEvent(QResizeEvent*)
{
    // Shaped, since a native window cannot be partly transparent over the video.
    QPainterPath outline;
    // The same radius as in paintEvent(), so the painted corners and the window's shape agree. The
    // curve becomes a polygon with whole-pixel points, as a window mask needs, and is made again
    // for each new size.
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void PlaybackControls::mouseMoveEvent(QMouseEvent*)
{
    emit activity();
}

// Events are just observed: the base class returns false, so the child still handles its click,
// key or wheel turn.
bool PlaybackControls::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        emit activity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
