#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace desktop {

// One leaf of the tree: an item of ours, whose parent in the tree is its
// window (none of its ancestors is accessible on its own).
class AccessibleItem : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit AccessibleItem(QQuickItem* item) : QAccessibleObject(item) {}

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
        const QRectF scene = item()->mapRectToScene(item()->boundingRect());
        return scene.translated(window->position()).toAlignedRect();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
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
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    // None by default: the items that can be pressed say so.
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

}  // namespace desktop
