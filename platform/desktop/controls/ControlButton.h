#pragma once

#include "platform/desktop/controls/Glyph.h"
#include "platform/desktop/controls/PaintedItem.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace desktop {

class Bubble;

// A button of the floating controls: a glyph, its name for assistive tools
// and as a tooltip, and Space, Return or Enter to press it. Tab reaches it; a
// click leaves the keys where they were.
class ControlButton : public PaintedItem {
    Q_OBJECT

public:
    explicit ControlButton(QQuickItem* parent = nullptr);

    void setGlyph(Glyph glyph);
    QString name() const { return name_; }
    void setName(const QString& name);
    QString accessibleDescription() const { return description_; }
    void setAccessibleDescription(const QString& description);
    // Where the tooltip may go: it stays within these bounds.
    void setTipBounds(QQuickItem* bounds) { tipBounds_ = bounds; }
    // From the view, which tracks the pointer for the whole player.
    void setHovered(bool hovered);

    std::function<void()> onClicked;
    void click();

    void paint(QPainter* painter) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setDown(bool down);
    void showTip();

    Glyph glyph_ = Glyph::Play;
    QString name_;
    QString description_;
    bool hovered_ = false;
    bool down_ = false;
    Bubble* tip_;
    QTimer tipDelay_;
    QPointer<QQuickItem> tipBounds_;
};

}  // namespace desktop
