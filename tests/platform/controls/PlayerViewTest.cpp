// The player view in the window as the launch opens it: its controls, keys,
// loading and failure. What it tells the core about the video's place is in
// render/, the engine's own commands in engine/.
#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/PlayingMedia.h"
#include "tests/platform/support/Printers.h"

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/appkit/AVPlayerImplementation.h"
#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/render/VideoItem.h"

#include <QAccessible>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace desktop;

namespace {

QAccessibleInterface* accessible(QObject* object)
{
    return object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

class PlayerViewTest : public testing::Test {
protected:
    explicit PlayerViewTest(double start = 0, const char* address = "https://127.0.0.1:9/none.mp4")
        : opened(start, address)
    {
    }

    OpenedWindow opened;

    QQuickWindow* window() const { return opened.topLevel(); }
    MediaEngine& engine() const { return *opened.owner.player->implementation().engine; }
    PlayerViewModel* model() const { return window()->contentItem()->findChild<PlayerViewModel*>(); }
    QQuickItem* controls() const { return opened.find("controls"); }
    VideoItem* video() const { return opened.find<VideoItem>("video"); }
    QQuickItem* control(const char* name) const { return opened.find(name); }
    bool controlsShown() const { return controls() != nullptr && controls()->isVisible(); }
};

TEST_F(PlayerViewTest, EveryControlHasAnAccessibleName)
{
    const struct {
        const char* objectName;
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {"playPause", QAccessible::Button, QStringLiteral("Pause")},  // named for what it does next: the launch plays
        {"elapsed", QAccessible::StaticText, QStringLiteral("Elapsed time")},
        {"position", QAccessible::Slider, QStringLiteral("Playback position")},
        {"remaining", QAccessible::StaticText, QStringLiteral("Remaining time")},
        {"mute", QAccessible::Button, QStringLiteral("Mute")},
        {"volume", QAccessible::Slider, QStringLiteral("Volume")},
        {"fullScreen", QAccessible::Button, QStringLiteral("Enter full screen")},
    };
    for (const auto& control : expected) {
        QAccessibleInterface* interface = accessible(this->control(control.objectName));
        ASSERT_NE(interface, nullptr) << control.objectName;
        EXPECT_EQ(interface->role(), control.role) << control.objectName;
        EXPECT_EQ(interface->text(QAccessible::Name), control.name) << control.objectName;
    }
    QAccessibleInterface* videoArea = accessible(video());
    ASSERT_NE(videoArea, nullptr);
    EXPECT_EQ(videoArea->text(QAccessible::Name), QStringLiteral("Video"));
    EXPECT_TRUE(videoArea->text(QAccessible::Description).startsWith(QStringLiteral("none.mp4, ")));
    EXPECT_TRUE(videoArea->state().focusable);
}

TEST_F(PlayerViewTest, ControlsFloatOverTheVideoNearItsFoot)
{
    ASSERT_TRUE(controlsShown());
    QQuickItem* view = opened.viewItem(0);
    const QRectF bar = controls()->mapRectToItem(view, controls()->boundingRect());
    EXPECT_TRUE(QRectF(QPointF(0, 0), view->size()).contains(bar));
    EXPECT_DOUBLE_EQ(bar.bottom(), view->height() - 14);
    EXPECT_DOUBLE_EQ(bar.center().x(), view->width() / 2);
}

TEST_F(PlayerViewTest, ReturnActivatesAButton)
{
    ASSERT_TRUE(waitUntil([&] { return !model()->paused(); })) << "the launch plays";
    control("playPause")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return model()->paused(); }));
    EXPECT_EQ(accessible(control("playPause"))->text(QAccessible::Name), QStringLiteral("Play"));
    QTest::keyClick(window(), Qt::Key_Enter);
    EXPECT_TRUE(waitUntil([&] { return !model()->paused(); }));
}

TEST_F(PlayerViewTest, LoadFailureShowsTheGlyphAndItsReasonAndKeepsTheWindowOpen)
{
    // Nothing listens on port 9: the load fails.
    ASSERT_TRUE(waitUntil([&] { return model()->failed(); }, 15000));
    EXPECT_EQ(engine().failure(), MediaFailure::CannotConnect);
    EXPECT_EQ(model()->failureText(), QStringLiteral("The server could not be reached."));
    EXPECT_FALSE(model()->waiting());
    EXPECT_TRUE(window()->isVisible());
    QAccessibleInterface* videoArea = accessible(video());
    EXPECT_TRUE(videoArea->text(QAccessible::Description).contains(QStringLiteral("could not be reached")));
    EXPECT_FALSE(videoArea->state().busy);
    // The same sentence is announced.
    EXPECT_EQ(model()->announcement(), model()->failureText());
}

TEST_F(PlayerViewTest, SpaceTogglesPlayAndPause)
{
    ASSERT_TRUE(waitUntil([&] { return !model()->paused(); })) << "the launch plays";
    video()->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return model()->paused(); }));
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !model()->paused(); }));
}

TEST_F(PlayerViewTest, FullScreenCoversTheWindowAndTakesTheCoveredViewsOutOfTheTree)
{
    QQuickItem* view = opened.viewItem(0);
    QQuickItem* hint = opened.viewItem(1);
    QQuickItem* picker = opened.viewItem(2);
    video()->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_F);
    EXPECT_TRUE(waitUntil([&] { return window()->visibility() == QWindow::FullScreen; }));
    EXPECT_TRUE(waitUntil([&] { return view->position() == QPointF(0, 0) && view->size() == QSizeF(window()->size()); }));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(accessible(picker)->state().invisible);
    EXPECT_EQ(accessible(control("fullScreen"))->text(QAccessible::Name), QStringLiteral("Exit full screen"));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return window()->visibility() != QWindow::FullScreen; }));
    EXPECT_TRUE(waitUntil([&] { return view->position() == QPointF(0, 50); }));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(picker->isVisible());
}

// The name shows above the button once the pointer rests on it, within the
// bar even for the buttons at its ends, and goes when the pointer does.
TEST_F(PlayerViewTest, AButtonsNameShowsAsATooltipWhileThePointerRestsOnIt)
{
    ASSERT_TRUE(controlsShown());
    for (const char* name : {"mute", "fullScreen", "playPause"}) {
        QQuickItem* button = control(name);
        auto* tip = button->findChild<QQuickItem*>(QStringLiteral("toolTip"));
        ASSERT_NE(tip, nullptr) << name;
        QTest::mouseMove(window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return tip->isVisible(); }, 3000)) << name;
        EXPECT_EQ(accessible(tip)->text(QAccessible::Name), accessible(button)->text(QAccessible::Name)) << name;
        const QRectF shown = tip->mapRectToItem(controls(), tip->boundingRect());
        EXPECT_GE(shown.left(), 0) << name;
        EXPECT_LE(shown.right(), controls()->width()) << name;
        EXPECT_LT(shown.bottom(), 0) << name << ": above the bar";
        QTest::mouseMove(window(), QPoint(10, 10));
        EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 1000)) << name;
    }
}

TEST_F(PlayingViewTest, ControlsHideWhenIdleWhilePlayingAndComeBackOnPointerMovementAndKeys)
{
    ASSERT_TRUE(waitUntil([&] { return !model()->paused() && model()->hasDuration(); }, 20000)) << "the launch plays";
    ASSERT_TRUE(controlsShown());
    // About three idle seconds.
    EXPECT_TRUE(waitUntil([&] { return !controlsShown(); }, 6000));
    QTest::mouseMove(window(), QPoint(100, 200));
    EXPECT_TRUE(waitUntil([&] { return controlsShown(); }, 1000));
    EXPECT_TRUE(waitUntil([&] { return !controlsShown(); }, 6000));
    QTest::keyClick(window(), Qt::Key_M);
    EXPECT_TRUE(waitUntil([&] { return controlsShown(); }, 1000));
    // A paused player keeps them up.
    QTest::keyClick(window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return model()->paused(); }));
    QElapsedTimer idle;
    idle.start();
    waitUntil([&] { return !controlsShown(); }, 4500);
    EXPECT_TRUE(controlsShown());
    EXPECT_GE(idle.elapsed(), 4000);
}

// The media keys act on the player from wherever the focus is in the
// window (here a button, which would take Space for itself), and next and
// previous are left to the focused item.
TEST_F(PlayingViewTest, TheMediaKeysActOnThePlayerWhereverTheFocusIs)
{
    // As the window system delivers them: QTest types only keys with text.
    const auto pressMediaKey = [&](Qt::Key key) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier);
            QCoreApplication::sendEvent(window(), &event);
        }
    };
    ASSERT_TRUE(waitUntil([&] { return !model()->paused() && model()->hasDuration(); }, 20000)) << "the launch plays";
    control("fullScreen")->forceActiveFocus(Qt::TabFocusReason);
    struct Case {
        Qt::Key key;
        std::function<bool(desktop::PlayerViewModel&)> expected;
        const char* what;
    };
    using desktop::PlayerViewModel;
    const Case cases[] = {
        {Qt::Key_MediaPause, [](PlayerViewModel& m) { return m.paused(); }, "Pause pauses"},
        {Qt::Key_MediaPause, [](PlayerViewModel& m) { return m.paused(); }, "and only pauses"},
        {Qt::Key_MediaPlay, [](PlayerViewModel& m) { return !m.paused(); }, "Play plays"},
        {Qt::Key_MediaPlay, [](PlayerViewModel& m) { return m.paused(); }, "and pauses again, as one key"},
        {Qt::Key_MediaTogglePlayPause, [](PlayerViewModel& m) { return !m.paused(); }, "the toggle plays"},
        {Qt::Key_MediaStop, [](PlayerViewModel& m) { return m.stopped() && m.paused() && m.position() < 0.5; },
         "Stop pauses at the start"},
        {Qt::Key_MediaPlay, [](PlayerViewModel& m) { return !m.stopped() && !m.paused(); }, "and Play plays on"},
        {Qt::Key_VolumeMute, [](PlayerViewModel& m) { return m.muted(); }, "Mute mutes"},
        {Qt::Key_VolumeMute, [](PlayerViewModel& m) { return !m.muted(); }, "and unmutes"},
        {Qt::Key_VolumeDown, [](PlayerViewModel& m) { return m.volume() == 95; }, "softer by a step"},
        {Qt::Key_VolumeUp, [](PlayerViewModel& m) { return m.volume() == 100; }, "louder by a step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pressMediaKey(c.key);
        EXPECT_TRUE(waitUntil([&] { return c.expected(*model()); }));
        EXPECT_FALSE(model()->fullScreen()) << "the focused button was not pressed";
    }
    for (const Qt::Key key : {Qt::Key_MediaNext, Qt::Key_MediaPrevious}) {
        pressMediaKey(key);
    }
    // The core answers in order: once a later key's change is in, whatever
    // these asked for would be too.
    pressMediaKey(Qt::Key_VolumeDown);
    ASSERT_TRUE(waitUntil([&] { return model()->volume() == 95; }));
    EXPECT_FALSE(model()->paused()) << "next and previous leave playback as it is";
    EXPECT_FALSE(model()->stopped());
}

TEST_F(PlayingViewTest, TabReachesTheControlsWhilePlayingAndFocusKeepsThemUp)
{
    ASSERT_TRUE(waitUntil([&] { return !model()->paused() && model()->hasDuration(); }, 20000)) << "the launch plays";
    ASSERT_TRUE(waitUntil([&] { return !controlsShown(); }, 6000));
    ASSERT_TRUE(waitUntil([&] { return video()->hasActiveFocus(); }));
    // Hidden controls take no focus: the keyboard shows them first.
    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_TRUE(controlsShown());
    EXPECT_EQ(window()->activeFocusItem(), control("playPause"));
    // Focus inside keeps them up, however long the person waits.
    QElapsedTimer idle;
    idle.start();
    waitUntil([&] { return !controlsShown(); }, 4500);
    EXPECT_TRUE(controlsShown());
    EXPECT_EQ(window()->activeFocusItem(), control("playPause"));
    // The order: the controls, then the picker; back from the video to the picker.
    const char* order[] = {"position", "mute", "volume", "speed", "fullScreen"};
    for (const char* next : order) {
        QTest::keyClick(window(), Qt::Key_Tab);
        EXPECT_EQ(window()->activeFocusItem(), control(next)) << next;
    }
    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_EQ(window()->activeFocusItem(), opened->viewItem(2)) << "the picker";
    // Shift+Tab from the picker goes back into the controls, even once they hid.
    ASSERT_TRUE(waitUntil([&] { return !controlsShown(); }, 6000));
    QTest::keyClick(window(), Qt::Key_Backtab);
    EXPECT_TRUE(controlsShown());
    EXPECT_EQ(window()->activeFocusItem(), control("fullScreen"));
}

// Pressing the track jumps there, dragging follows the pointer, and letting
// go lands exactly where it was let go.
TEST_F(PlayingViewTest, ThePositionSliderSeeksWherePressedAndWhereLetGo)
{
    ASSERT_TRUE(waitUntil([&] { return model()->hasDuration() && !model()->waiting(); }, 20000));
    QQuickItem* slider = control("position");
    const double duration = model()->duration();
    // Where the handle's centre is at a fraction of the way: the track is
    // inset by the slider's padding and half a handle at each end.
    const auto at = [&](double fraction) {
        constexpr double inset = 6 + 14 / 2.0;
        const QPointF local(inset + fraction * (slider->width() - 2 * inset), slider->height() / 2);
        return slider->mapToScene(local).toPoint();
    };
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, at(0.75));
    EXPECT_TRUE(waitUntil([&] { return std::abs(model()->position() - 0.75 * duration) < 2.5; }, 5000))
        << model()->position();
    EXPECT_TRUE(model()->controlsShown()) << "held up while pressed";
    QTest::mouseMove(window(), at(0.25));
    EXPECT_NEAR(slider->property("value").toDouble(), 0.25 * duration, 0.5) << "the handle follows the pointer";
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at(0.25));
    EXPECT_TRUE(waitUntil([&] {
        return model()->position() >= 0.25 * duration - 0.5 && model()->position() < 0.25 * duration + 2 && !model()->waiting();
    }, 5000)) << model()->position();
    // Followed by the handle again as it plays on (a loaded machine may play
    // slowly: what matters is that the handle goes where the model goes).
    const double letGo = model()->position();
    ASSERT_TRUE(waitUntil([&] { return model()->position() >= letGo + 0.5; }, 15000)) << "playing on";
    EXPECT_TRUE(waitUntil([&] { return slider->property("value").toDouble() >= letGo + 0.5; }, 1000))
        << slider->property("value").toDouble() << " against " << model()->position();
}

// While the media loads, the indicator turns step by step, and only its steps
// ask for frames: every frame draws the whole window again, the video
// included, and an animation would ask for one at the display's rate (or, on
// a display that does not pace them, as fast as they can be drawn).
TEST(LoadingIndicatorTest, OnlyItsStepsAskForFrames)
{
    QTcpServer silent;  // takes the connection and never answers: loading for good
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QByteArray address = QStringLiteral("https://127.0.0.1:%1/slow.mp4").arg(silent.serverPort()).toUtf8();
    OpenedWindow opened(0, address.constData());
    QQuickWindow* window = opened.topLevel();
    ASSERT_NE(window, nullptr);
    auto* model = window->contentItem()->findChild<PlayerViewModel*>();
    QQuickItem* busy = opened.find("busy");
    ASSERT_TRUE(waitUntil([&] { return model->waiting() && busy->isVisible(); }));
    int frames = 0;
    int steps = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    QObject::connect(model, &PlayerViewModel::busyStepChanged, window, [&] { ++steps; });
    ASSERT_TRUE(waitUntil([&] { return steps >= 12; }, 5000)) << "a whole turn";
    EXPECT_LE(frames, steps + 3);
    EXPECT_GE(frames, steps / 2) << "the steps are drawn";
}

TEST_F(PlayingMediaTest, PositionSliderCountsSecondsAndSaysWhereItIs)
{
    const QByteArray address = media->address().toUtf8();
    OpenedWindow opened(7, address.constData());
    auto* model = opened.topLevel()->contentItem()->findChild<PlayerViewModel*>();
    ASSERT_TRUE(waitUntil([&] { return model->hasDuration() && !model->waiting(); }, 20000));
    QQuickItem* slider = opened.find("position");
    QAccessibleInterface* interface = accessible(slider);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->valueInterface(), nullptr);
    EXPECT_NEAR(interface->valueInterface()->maximumValue().toDouble(), 20, 0.5);
    EXPECT_GE(interface->valueInterface()->currentValue().toDouble(), 7);
    EXPECT_LE(interface->valueInterface()->currentValue().toDouble(), 12);
    EXPECT_NEAR(interface->valueInterface()->minimumStepSize().toDouble(), 5, 0.001);
    EXPECT_TRUE(interface->text(QAccessible::Description).endsWith(QStringLiteral(" of 0:20")))
        << interface->text(QAccessible::Description).toStdString();
    // Current while the controls are hidden.
    model->hideControlsNow();
    const double before = interface->valueInterface()->currentValue().toDouble();
    EXPECT_TRUE(waitUntil([&] { return interface->valueInterface()->currentValue().toDouble() >= before + 1; }, 5000));
    // Page Up: thirty seconds on, clamped at the end; Page Down: back.
    slider->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(opened.topLevel(), Qt::Key_PageDown);
    EXPECT_TRUE(waitUntil([&] { return model->position() < 1 && !model->waiting(); }, 5000));
    QTest::keyClick(opened.topLevel(), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return model->position() >= 5 && model->position() < 8 && !model->waiting(); }, 5000));
}

}  // namespace
