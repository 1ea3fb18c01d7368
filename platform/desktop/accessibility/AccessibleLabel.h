#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/controls/TextLabel.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace desktop {

// Read-only text: no caret, no selection.
class AccessibleLabel final : public AccessibleItem, public QAccessibleTextInterface {
public:
    explicit AccessibleLabel(TextLabel* item) : AccessibleItem(item) {}
    TextLabel* label() const { return static_cast<TextLabel*>(item()); }

    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return label()->accessibleName();
        case QAccessible::Description:
            return label()->accessibleDescription();
        case QAccessible::Value:
            return label()->text();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
        state.focusable = false;
        state.readOnly = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return AccessibleItem::interface_cast(type);
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = label()->text();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(label()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QString all = label()->text();
        if (offset < 0 || offset >= all.size()) {
            return {};
        }
        const QFontMetricsF metrics(label()->font());
        const QRect whole = rect();
        const qreal before = metrics.horizontalAdvance(all.left(offset));
        return QRectF(whole.left() + before, whole.top(), metrics.horizontalAdvance(all.at(offset)), whole.height())
            .toAlignedRect();
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QString all = label()->text();
        for (int offset = 0; offset < all.size(); ++offset) {
            if (characterRect(offset).contains(point)) {
                return offset;
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

}  // namespace desktop
