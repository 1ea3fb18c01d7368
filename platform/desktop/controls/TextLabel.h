#pragma once

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>

namespace desktop {

class PaintedItem;

// One line of plain text. For assistive technology it can be a static text
// (a label) with a name and the text behind it, readable through the text
// interface; otherwise it is left out of the accessibility tree.
//
// Its texture covers the text alone, not the label's whole frame: the hint's
// frame is most of the band, and every pixel of a texture is blended into
// every frame of the window, video frames included.
class TextLabel : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibilityChanged)

public:
    explicit TextLabel(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    void setPixelSize(int pixels);
    void setMonospace();
    void setAlignment(Qt::Alignment alignment);
    // Drawn with a thin outline, readable over any picture.
    void setOutline(const QColor& color);
    void setMinimumWidth(qreal width);

    // A label in the accessibility tree, named `name` (or, by default, by its
    // text), its text also given as its description when `textAsDescription`.
    void setAccessible(bool accessible, bool textAsDescription = false);
    bool isAccessibleLabel() const { return accessible_; }
    QString accessibleName() const { return accessibleName_.isEmpty() ? text_ : accessibleName_; }
    void setAccessibleName(const QString& name);
    QString accessibleDescription() const { return textAsDescription_ ? text_ : QString(); }

    QFont font() const { return font_; }
    // Draws the text into `box`, the texture's place.
    void paintText(QPainter* painter, const QRectF& box) const;

signals:
    void textChanged();
    void colorChanged();
    void accessibilityChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateImplicitSize();
    void placeInk();

    PaintedItem* ink_;
    qreal textWidth_ = 0;
    qreal textHeight_ = 0;
    QString text_;
    QColor color_{240, 240, 240};
    QFont font_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QColor outline_;
    qreal minimumWidth_ = 0;
    bool accessible_ = false;
    bool textAsDescription_ = false;
    QString accessibleName_;
};

}  // namespace desktop
