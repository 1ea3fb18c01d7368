/*
 * Exposes the video and route picker items to assistive technology through Qt's accessibility
 * interfaces. Once the factory is installed, Qt calls it with a class name and an object, and it
 * wraps the two known kinds. A shared base supplies the place in the tree, the screen rectangle
 * and the common state, while each subclass adds its role, texts, extra state and actions. The
 * wrappers keep no copies: they ask the item at each query, and actions go back to the item's
 * activate().
 */
#include "AccessibleItems.h"

#include "RoutePickerItem.h"
#include "VideoItem.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

namespace {

// One leaf of the tree: an item of ours, whose parent in the tree is its
// window (none of its ancestors is accessible on its own).
class AccessibleItem : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit AccessibleItem(QQuickItem* item) : QAccessibleObject(item) {}

    // The cast holds because the constructor accepts only a QQuickItem.
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }
    QAccessibleInterface* parent() const override
    {
        return item()->window() != nullptr ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QRect rect() const override
    {
        QQuickWindow* window = item()->window();
        if (window == nullptr) {
            return {};
        }
        // Scene coordinates are relative to the window, so its position is added to reach screen
        // coordinates. toAlignedRect rounds outwards: a span from 110.5 to 130.5 becomes 110 to
        // 131, so no edge is cut off.
        const QRectF scene = item()->mapRectToScene(item()->boundingRect());
        return scene.translated(window->position()).toAlignedRect();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // An item's own visibility does not tell whether its window is shown, so both are checked,
        // along with having a window at all.
        const bool shown = item()->isVisible() && item()->window() != nullptr && item()->window()->isVisible();
        state.invisible = !shown;
        state.offscreen = !shown;
        state.focusable = item()->isEnabled() && shown;
        state.focused = item()->hasActiveFocus();
        state.disabled = !item()->isEnabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt gets the pointer back as void*, so it must be converted to the action base first;
        // with two base classes, the address of this object need not be that of the base.
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class AccessibleVideo final : public AccessibleItem {
public:
    explicit AccessibleVideo(VideoItem* item) : AccessibleItem(item) {}
    VideoItem* video() const { return static_cast<VideoItem*>(item()); }

    QAccessible::Role role() const override { return QAccessible::Animation; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return video()->accessibleName();
        case QAccessible::Description:
            return video()->accessibleDescription();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        // Added to the shared state, which knows nothing of playback items.
        state.busy = video()->busy();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            video()->activate();
        }
    }
};

class AccessibleRoutePicker final : public AccessibleItem {
public:
    explicit AccessibleRoutePicker(RoutePickerItem* item) : AccessibleItem(item) {}
    RoutePickerItem* picker() const { return static_cast<RoutePickerItem*>(item()); }

    QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return picker()->accessibleName();
        case QAccessible::Description:
            return picker()->accessibleDescription();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        state.hasPopup = true;
        state.expandable = true;
        // Both flags come from menuOpen(), so exactly one of them is set.
        state.expanded = picker()->menuOpen();
        state.collapsed = !picker()->menuOpen();
        return state;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
        // match is a set of relation bits, so the label is offered only when that bit is asked
        // for. A hidden label is left out, and so is one for which Qt has no interface.
        if ((match & QAccessible::Label) != 0 && picker()->label() != nullptr && picker()->label()->isVisible()) {
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(picker()->label())) {
                found.append({label, QAccessible::Label});
            }
        }
        return found;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        // Both actions end in the same call, since the button's press is what concerns its menu.
        if (name == pressAction() || name == showMenuAction()) {
            picker()->activate();
        }
    }
};

QAccessibleInterface* createAccessibleItem(const QString& className, QObject* object)
{
    // The class name is what justifies the downcast from QObject, so each name must stay paired
    // with its own type. Qt also tries the names of an object's base classes, and a null result
    // lets it go on looking.
    if (className == QLatin1String("VideoItem")) {
        return new AccessibleVideo(static_cast<VideoItem*>(object));
    }
    if (className == QLatin1String("RoutePickerItem")) {
        return new AccessibleRoutePicker(static_cast<RoutePickerItem*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibleItems()
{
    // Qt caches the interface it makes for an object, so this has to run before either kind of
    // item is first queried.
    QAccessible::installFactory(&createAccessibleItem);
}
