#pragma once

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>

namespace desktop {

// The window: our items under it, and the menu and the dialog's, which Qt
// Quick Controls describes, when they have been made.
class AccessibleWindow final : public QAccessibleObject {
public:
    // Whether assistive tools see `item` itself (not only, perhaps, what it holds).
    static bool isInTree(QQuickItem* item);
    // What the tree holds under `item`: the nearest items that are in it, in the
    // order they are drawn. Items that only group or place others (the player
    // view, the floating bar) are left out, and what they hold comes up a level.
    static void collect(QQuickItem* item, QList<QQuickItem*>& found);

    explicit AccessibleWindow(QQuickWindow* window) : QAccessibleObject(window) {}

    QQuickWindow* quickWindow() const { return static_cast<QQuickWindow*>(object()); }
    QList<QQuickItem*> items() const
    {
        QList<QQuickItem*> found;
        if (QQuickItem* content = quickWindow()->contentItem()) {
            collect(content, found);
        }
        return found;
    }

    QWindow* window() const override { return quickWindow(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QQuickItem*> all = items();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
    }
    int childCount() const override { return int(items().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr) {
            return -1;
        }
        return int(items().indexOf(qobject_cast<QQuickItem*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QList<QQuickItem*> all = items();
        for (auto each = all.crbegin(); each != all.crend(); ++each) {
            QAccessibleInterface* found = QAccessible::queryAccessibleInterface(*each);
            if (found != nullptr && !found->state().invisible && found->rect().contains(x, y)) {
                return found;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        for (QQuickItem* item = quickWindow()->activeFocusItem(); item != nullptr; item = item->parentItem()) {
            if (item != quickWindow()->contentItem() && isInTree(item)) {
                return QAccessible::queryAccessibleInterface(item);
            }
        }
        return nullptr;
    }

    QAccessible::Role role() const override { return QAccessible::Window; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? quickWindow()->title() : QString();
    }
    QRect rect() const override { return quickWindow()->geometry(); }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.active = quickWindow() == QGuiApplication::focusWindow();
        state.invisible = !quickWindow()->isVisible();
        return state;
    }
};

}  // namespace desktop
