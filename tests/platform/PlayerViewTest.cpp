/*
 * Runs the player view in a real opened window and checks accessible names, the place and hiding
 * of the control bar, the failure overlay and the keyboard toggles. The tests find the widget
 * through view() and read the playback state through engine(). Input goes in as synthetic key and
 * mouse events, and the outcome is polled with waitUntil because it may need turns of the event
 * loop. The last test needs no window: it checks the time formatter alone.
 */
#include "PlatformFixture.h"

#include "PlayerImplementation.h"
#include "PlayerViewWidget.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PlayerViewTest : public testing::Test {
protected:
    // Built anew for each test by the fixture, so a pause, failure or full-screen switch in one
    // test does not carry over.
    OpenedWindow opened;

    PlayerViewWidget* view() const { return opened.topLevel()->findChild<PlayerViewWidget*>(); }
    MediaEngine& engine() const { return *opened.owner.player->implementation().engine; }
};

TEST_F(PlayerViewTest, EveryControlHasAnAccessibleName)
{
    QSet<QString> names;
    // The search is recursive, so a widget nested anywhere in the bar needs a name too.
    for (QWidget* child : view()->controls()->findChildren<QWidget*>()) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(child);
        ASSERT_NE(interface, nullptr);
        EXPECT_FALSE(interface->text(QAccessible::Name).isEmpty()) << child->metaObject()->className();
        names.insert(interface->text(QAccessible::Name));
    }
    // The play button is named for what it does next.
    EXPECT_TRUE(names.contains("Play") || names.contains("Pause"));
    for (const char* expected : {"Playback position", "Elapsed time", "Remaining time", "Mute", "Volume", "Enter full screen"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    }
}

TEST_F(PlayerViewTest, ControlsFloatOverTheVideoNearItsFoot)
{
    EXPECT_TRUE(view()->controls()->isVisible());
    const QRect bar = view()->controls()->geometry();
    EXPECT_TRUE(view()->rect().contains(bar));
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a view 510 high
    // it is 495, leaving rows 496 to 509 as the 14-pixel gap.
    EXPECT_EQ(bar.bottom(), view()->height() - 14 - 1);
    EXPECT_EQ(bar.center().x(), view()->rect().center().x());
    // Shaped to its rounded outline, as a native window over the video.
    EXPECT_FALSE(view()->controls()->mask().isEmpty());
    EXPECT_TRUE(view()->controls()->testAttribute(Qt::WA_NativeWindow));
}

TEST_F(PlayerViewTest, ControlsHideWhenIdleWhilePlayingAndComeBackOnPointerMovement)
{
    ASSERT_TRUE(waitUntil([&] { return !engine().isPaused(); })) << "the launch plays";
    EXPECT_TRUE(view()->controls()->isVisible());
    // About three idle seconds.
    EXPECT_TRUE(waitUntil([&] { return !view()->controls()->isVisible(); }, 6000));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), view()->mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &move);
    EXPECT_TRUE(waitUntil([&] { return view()->controls()->isVisible(); }, 1000));
    // A paused player keeps them up.
    QTest::keyClick(view(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return engine().isPaused(); }));
    QElapsedTimer idle;
    idle.start();
    // The result is dropped because this wait should run out. Had the bar hidden after three
    // seconds, the wait would end there and the elapsed check below would fail, even if the bar
    // came back at once.
    waitUntil([&] { return !view()->controls()->isVisible(); }, 4500);
    EXPECT_TRUE(view()->controls()->isVisible());
    EXPECT_GE(idle.elapsed(), 4000);
}

TEST_F(PlayerViewTest, LoadFailureShowsTheGlyphAndKeepsTheWindowOpen)
{
    // Nothing listens on port 9: the load fails.
    EXPECT_TRUE(waitUntil([&] { return view()->overlay()->mode() == MediaOverlay::Mode::Failed; }, 15000));
    EXPECT_TRUE(view()->overlay()->isVisible());
    EXPECT_TRUE(opened.topLevel()->isVisible());
    EXPECT_TRUE(engine().hasFailed());
}

TEST_F(PlayerViewTest, SpaceTogglesPlayAndPause)
{
    ASSERT_TRUE(waitUntil([&] { return !engine().isPaused(); })) << "the launch plays";
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Space);
    // The pause must be seen before the second key press, or the last check could pass on the
    // state from before the first.
    EXPECT_TRUE(waitUntil([&] { return engine().isPaused(); }));
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !engine().isPaused(); }));
}

TEST_F(PlayerViewTest, FKeyTogglesFullScreenAndTheViewCoversTheWindow)
{
    QWidget* window = opened.topLevel();
    QTest::keyClick(view(), Qt::Key_F);
    EXPECT_TRUE(waitUntil([&] { return window->isFullScreen(); }));
    EXPECT_TRUE(waitUntil([&] { return view()->geometry() == window->rect(); }));
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window->isFullScreen(); }));
    // The 50-pixel strip above the view returns: a 900x560 window gives the view 900x510 at y 50.
    EXPECT_TRUE(waitUntil([&] { return view()->geometry() == QRect(0, 50, window->width(), window->height() - 50); }));
}

TEST(PlaybackTimeFormat, MinutesAndHours)
{
    // Fractions are cut, not rounded (5.9 gives 5), and negative times show as zero. 3725 is 3600
    // + 2 * 60 + 5; minutes are padded to two digits once hours are shown.
    EXPECT_EQ(formatPlaybackTime(0), "0:00");
    EXPECT_EQ(formatPlaybackTime(5.9), "0:05");
    EXPECT_EQ(formatPlaybackTime(65), "1:05");
    EXPECT_EQ(formatPlaybackTime(3725), "1:02:05");
    EXPECT_EQ(formatPlaybackTime(-3), "0:00");
}

}  // namespace
