/*
 * Checks the window's look, the stacking and geometry of its three views, and what closing leaves
 * behind. The tests look at the same window from two sides: the Qt widgets found below the
 * top-level widget, and the NSView and window objects reached through the owner. Geometry is
 * compared on both sides, since the widgets count y from the top and the frames count it from the
 * bottom. Resizes and closing are waited for before anything that depends on them is read.
 */
#include "PlatformFixture.h"

#include "PlayerViewWidget.h"
#include "RoutePickerButton.h"
#include "platform/AVPlayerView.h"
#include "platform/AVRoutePickerView.h"
#include "platform/NSTextField.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// An empty string means either no accessible interface or an interface without a name.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface != nullptr ? interface->text(QAccessible::Name) : QString();
}

class WindowLayoutTest : public testing::Test {
protected:
    OpenedWindow opened;

    QWidget* window() const { return opened.topLevel(); }
    // The index follows the stacking order: 0 is the player, 1 the hint, 2 the route picker.
    std::shared_ptr<NSView> subview(std::size_t index) const { return opened.owner.window->contentView()->subviews().at(index); }
    PlayerViewWidget* playerView() const { return window()->findChild<PlayerViewWidget*>(); }
    // Direct children only: a label nested deeper, such as one inside the player view, must not be
    // taken for the hint.
    QLabel* hint() const { return window()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly); }
    RoutePickerButton* routePicker() const { return window()->findChild<RoutePickerButton*>(); }

    // A window system may apply a resize later, so this waits for the new size before geometry is
    // read. A timeout is not reported here; the caller's own checks have to show it.
    void resizeContent(int width, int height)
    {
        window()->resize(width, height);
        waitUntil([&] { return window()->size() == QSize(width, height); });
    }
};

TEST_F(WindowLayoutTest, TitleSizeAndBackground)
{
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QString::fromUtf8("Tormalune \u00B7 AirPlay"));
    EXPECT_EQ(window()->size(), QSize(900, 560));
    EXPECT_EQ(window()->palette().color(QPalette::Window).rgba(), qRgba(0, 32, 48, 255));
    EXPECT_TRUE(window()->autoFillBackground());
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    // Resizable: no fixed size, no minimum of our own.
    EXPECT_EQ(window()->minimumSize(), QSize(0, 0));
    // QWIDGETSIZE_MAX is Qt's default maximum, meaning no limit was set.
    EXPECT_EQ(window()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(WindowLayoutTest, ViewsAreStackedPlayerHintPicker)
{
    ASSERT_NE(playerView(), nullptr);
    ASSERT_NE(hint(), nullptr);
    ASSERT_NE(routePicker(), nullptr);
    const QObjectList& children = window()->children();
    // Qt paints siblings in the order of the children list, so a higher index lies on top. The
    // hint and the picker must come after the player to stay above it.
    const auto indexOf = [&](QObject* child) { return children.indexOf(child); };
    EXPECT_LT(indexOf(playerView()), indexOf(hint()));
    EXPECT_LT(indexOf(hint()), indexOf(routePicker()));
    EXPECT_TRUE(routePicker()->isVisible());
    EXPECT_TRUE(hint()->isVisible());
}

TEST_F(WindowLayoutTest, ViewsFollowTheirMasksWhenTheWindowResizes)
{
    // The steps run in order on one window, so an error left by one resize shows in the next. The
    // player takes the width and the height less 50, the hint the width less 100, and the picker
    // keeps its left edge 58 from the right: at 1000 wide that gives 1000, 900 and 942. At 60x40
    // the player's height (-10) and the hint's width (-40) show as 0, while the picker still sits
    // at 60 - 58 = 2.
    struct {
        QSize content;
        QRect player;
        QRect hint;
        QRect picker;
    } const steps[] = {
        {{900, 560}, {0, 50, 900, 510}, {16, 12, 800, 24}, {842, 6, 44, 38}},
        {{1000, 560}, {0, 50, 1000, 510}, {16, 12, 900, 24}, {942, 6, 44, 38}},
        {{1000, 660}, {0, 50, 1000, 610}, {16, 12, 900, 24}, {942, 6, 44, 38}},
        {{800, 460}, {0, 50, 800, 410}, {16, 12, 700, 24}, {742, 6, 44, 38}},
        // Smaller than the fixed parts: the flexible part shows as empty, and
        // everything comes back once the window grows again.
        {{60, 40}, {0, 50, 60, 0}, {16, 12, 0, 24}, {2, 6, 44, 38}},
        {{900, 560}, {0, 50, 900, 510}, {16, 12, 800, 24}, {842, 6, 44, 38}},
    };
    for (const auto& step : steps) {
        resizeContent(step.content.width(), step.content.height());
        EXPECT_EQ(playerView()->geometry(), step.player) << step.content.width() << "x" << step.content.height();
        EXPECT_EQ(hint()->geometry(), step.hint) << step.content.width() << "x" << step.content.height();
        EXPECT_EQ(routePicker()->geometry(), step.picker) << step.content.width() << "x" << step.content.height();
    }
    // The frames, in the platform's own coordinates, are back where they began.
    EXPECT_EQ(subview(0)->frame(), NSMakeRect(0, 0, 900, 510));
    EXPECT_EQ(subview(1)->frame(), NSMakeRect(16, 524, 800, 24));
    EXPECT_EQ(subview(2)->frame(), NSMakeRect(842, 516, 44, 38));
}

TEST_F(WindowLayoutTest, HintIsAStaticLabelInItsColour)
{
    ASSERT_NE(hint(), nullptr);
    EXPECT_EQ(hint()->text(), QString::fromUtf8("Choose your AirPlay display \u2192"));
    EXPECT_EQ(hint()->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(hint()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(hint()->palette().color(QPalette::WindowText).rgb(), qRgb(0, 209, 224));
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(hint());
    ASSERT_NE(interface, nullptr);
    // Assistive technology reads these states rather than the widget's flags, so they must agree
    // that the text is only for reading.
    EXPECT_FALSE(interface->state().selectable);
    EXPECT_FALSE(interface->state().editable);
}

TEST_F(WindowLayoutTest, RoutePickerIsAnAccessibleButtonWithTheLocalRoute)
{
    ASSERT_NE(routePicker(), nullptr);
    EXPECT_EQ(accessibleName(routePicker()), QStringLiteral("AirPlay video"));
    // The ButtonMenu role tells assistive technology that pressing the button opens a menu.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(routePicker())->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(routePicker()->size(), QSize(44, 38));
    EXPECT_FALSE(routePicker()->icon().isNull());
    // Without an Avahi daemon: this computer, and a plain statement.
    const QList<QAction*> routes = routePicker()->routeMenu()->actions();
    // Has to stop the test on a mismatch, because the entries are indexed below.
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0]->text(), QStringLiteral("This computer"));
    EXPECT_TRUE(routes[0]->isChecked());
    EXPECT_EQ(routes[1]->text(), QStringLiteral("No AirPlay displays found"));
    // Disabled, so the statement cannot be picked as if it were a route.
    EXPECT_FALSE(routes[1]->isEnabled());
    // A click opens the menu; the keys stay with the player.
    EXPECT_EQ(routePicker()->focusPolicy(), Qt::TabFocus);
}

TEST_F(WindowLayoutTest, ClosingHidesTheWindowAndKeepsItsObject)
{
    opened.owner.window->close();
    EXPECT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    EXPECT_FALSE(opened.owner.window->isVisible());
    // Not released on close: the object and its window system window live on.
    EXPECT_NE(window(), nullptr);
    // Reading the title through the same object shows it still answers after the close.
    EXPECT_EQ(opened.owner.window->title(), "Tormalune \u00B7 AirPlay");
}

}  // namespace
