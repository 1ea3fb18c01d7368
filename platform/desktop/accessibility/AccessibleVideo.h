#pragma once

#include "platform/desktop/accessibility/AccessibleItem.h"
#include "platform/desktop/render/VideoItem.h"



namespace desktop {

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
            video()->descriptionRead();
            return video()->accessibleDescription();
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleItem::state();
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

}  // namespace desktop
