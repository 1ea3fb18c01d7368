#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/Printers.h"

#include "platform/desktop/routing/RoutePickerItem.h"
#include "platform/desktop/routing/RoutePickerModel.h"
#include "platform/NSTextField.h"

#include <QAccessible>
#include <QColor>
#include <QFile>

#include <gtest/gtest.h>

using namespace desktop;

namespace {

bool libraryLoaded(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

QRect geometry(const QQuickItem* item)
{
    return QRectF(item->position(), item->size()).toRect();
}

class WindowLayoutTest : public testing::Test {
protected:
    OpenedWindow opened;

    QQuickWindow* window() const { return opened.topLevel(); }
    std::shared_ptr<NSView> subview(std::size_t index) const { return opened.owner.window->contentView()->subviews().at(index); }
    QQuickItem* playerView() const { return opened.viewItem(0); }
    QQuickItem* hint() const { return opened.viewItem(1); }
    RoutePickerItem* routePicker() const { return qobject_cast<RoutePickerItem*>(opened.viewItem(2)); }

    void resizeContent(int width, int height)
    {
        window()->resize(width, height);
        // The window's size changes at once, its content once the window system says so.
        waitUntil([&] { return opened.owner.window->contentView()->frame().size == NSSize{static_cast<double>(width), static_cast<double>(height)}; });
    }
};

TEST_F(WindowLayoutTest, TitleSizeAndBackground)
{
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->title(), QString::fromUtf8("Tormalune \u00B7 AirPlay"));
    EXPECT_EQ(window()->size(), QSize(900, 560));
    // The frame is cleared to the background colour before anything is drawn.
    EXPECT_EQ(window()->color().rgba(), qRgba(0, 32, 48, 255));
    const Qt::WindowFlags flags = window()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    // Resizable: no fixed size, no minimum of our own.
    EXPECT_EQ(window()->minimumSize(), QSize(0, 0));
    EXPECT_EQ(window()->maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
}

TEST_F(WindowLayoutTest, ViewsAreStackedPlayerHintPicker)
{
    ASSERT_NE(playerView(), nullptr);
    ASSERT_NE(hint(), nullptr);
    ASSERT_NE(routePicker(), nullptr);
    // Later children draw above earlier ones (popups go above them all).
    EXPECT_EQ(opened.viewItems().mid(0, 3), (QList<QQuickItem*>{playerView(), hint(), routePicker()}));
    EXPECT_TRUE(routePicker()->isVisible());
    EXPECT_TRUE(hint()->isVisible());
}

TEST_F(WindowLayoutTest, ViewsFollowTheirMasksWhenTheWindowResizes)
{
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
        EXPECT_EQ(geometry(playerView()), step.player) << step.content.width() << "x" << step.content.height();
        EXPECT_EQ(geometry(hint()), step.hint) << step.content.width() << "x" << step.content.height();
        EXPECT_EQ(geometry(routePicker()), step.picker) << step.content.width() << "x" << step.content.height();
    }
    // The frames, in the platform's own coordinates, are back where they began.
    EXPECT_EQ(subview(0)->frame(), NSMakeRect(0, 0, 900, 510));
    EXPECT_EQ(subview(1)->frame(), NSMakeRect(16, 524, 800, 24));
    EXPECT_EQ(subview(2)->frame(), NSMakeRect(842, 516, 44, 38));
}

TEST_F(WindowLayoutTest, HintIsAStaticLabelInItsColour)
{
    ASSERT_NE(hint(), nullptr);
    EXPECT_EQ(hint()->property("text").toString(), QString::fromUtf8("Choose your AirPlay display \u2192"));
    EXPECT_EQ(hint()->property("color").value<QColor>().rgb(), qRgb(0, 209, 224));
    EXPECT_FALSE(hint()->activeFocusOnTab());
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(hint());
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->role(), QAccessible::StaticText);
    EXPECT_FALSE(interface->state().selectable);
    EXPECT_FALSE(interface->state().editable);
}

TEST_F(WindowLayoutTest, RoutePickerIsAnAccessibleMenuButtonWithTheLocalRoute)
{
    ASSERT_NE(routePicker(), nullptr);
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(routePicker());
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("AirPlay video"));
    EXPECT_EQ(interface->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(interface->state().hasPopup);
    EXPECT_FALSE(interface->text(QAccessible::Description).isEmpty());
    // The hint beside it is its label.
    const auto labels = interface->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), hint());
    EXPECT_EQ(routePicker()->size(), QSizeF(44, 38));
    EXPECT_TRUE(routePicker()->activeFocusOnTab());
    // Without an Avahi daemon: this computer, and a plain statement.
    auto* model = routePicker()->findChild<RoutePickerModel*>();
    ASSERT_NE(model, nullptr);
    const QVariantList routes = model->routes();
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].toMap().value("name").toString(), QStringLiteral("This computer"));
    EXPECT_TRUE(routes[0].toMap().value("checked").toBool());
    EXPECT_EQ(routes[1].toMap().value("name").toString(), QStringLiteral("No AirPlay displays found"));
    EXPECT_FALSE(routes[1].toMap().value("enabled").toBool());
}

TEST_F(WindowLayoutTest, PickerOpensItsNamedMenuThroughItsAccessibleAction)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(routePicker());
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->actionInterface(), nullptr);
    EXPECT_TRUE(interface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* menu = routePicker()->findChild<QObject*>(QStringLiteral("routeMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(waitUntil([&] { return menu->property("visible").toBool(); }));
    EXPECT_TRUE(interface->state().expanded);
    EXPECT_EQ(menu->property("count").toInt(), 2);
}

// The window is C++ items alone: QML, with Qt Quick's QML module (about
// 18 MiB of the helper's peak memory, measured), and the control library
// (about 6 MiB more) load only with the menu (and the dialog), which needs
// them, and stay in memory once loaded.
TEST_F(WindowLayoutTest, QmlAndTheControlLibraryAreLoadedOnlyWhenTheMenuOpens)
{
    // The QML engine's JavaScript heap is a mapping of its own, named so.
    const char* const libraries[] = {"JSGCHeap", "libQt6QuickTemplates2"};
    ASSERT_TRUE(waitUntil([&] { return opened.find("controls") != nullptr && opened.find("controls")->isVisible(); }));
    if (routePicker()->property("menu").value<QObject*>() == nullptr && libraryLoaded(libraries[1])) {
        GTEST_SKIP() << "an earlier test in this process loaded them";
    }
    for (const char* library : libraries) {
        EXPECT_FALSE(libraryLoaded(library)) << library;
    }
    QAccessible::queryAccessibleInterface(routePicker())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto* menu = routePicker()->findChild<QObject*>(QStringLiteral("routeMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(waitUntil([&] { return menu->property("visible").toBool(); }));
    for (const char* library : libraries) {
        EXPECT_TRUE(libraryLoaded(library)) << library;
    }
}

TEST_F(WindowLayoutTest, ClosingHidesTheWindowAndKeepsItsObject)
{
    opened.owner.window->close();
    EXPECT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    EXPECT_FALSE(opened.owner.window->isVisible());
    // Not released on close: the object and its window system window live on.
    EXPECT_NE(window(), nullptr);
    EXPECT_EQ(opened.owner.window->title(), "Tormalune \u00B7 AirPlay");
}

}  // namespace
