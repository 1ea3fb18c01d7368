#pragma once

#include "platform/desktop/controls/Glyphs.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QTimer>

#include <functional>

namespace desktop {

// The small items the window draws besides the video: labels, buttons,
// sliders, the loading indicator, notices. Each paints itself with QPainter
// into a texture of its own, at the window's device pixel ratio, and only
// when what it shows has changed.
//
// They are C++ rather than QML on purpose: the QML engine, with Qt Quick's
// types loaded into it, cost the helper about 18 MiB of its peak memory in
// steady playback (measured against the same window without it), more than
// the whole of Qt Quick's scene graph and these items. The route menu and the
// PIN dialog, which few open, stay QML and bring the engine only then.
//
// Main thread only.
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit PaintedItem(QQuickItem* parent = nullptr);

    // Repaints once shown. A hidden item that asks for a repaint still makes
    // the window draw a frame, video and all; so a hidden item only notes it.
    void refresh();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool stale_ = false;
};

// The face of one of our buttons: a rounded box filled with `fill`, ringed
// while the button has the keys, its glyph centred, `glyphSide` points square.
void paintButtonFace(QPainter& painter, const QRectF& box, const QColor& fill, bool focused, Glyph glyph,
                     qreal glyphSide);

// Hides `item` while the player's video covers its window (full screen), which
// takes it out of the focus chain and the accessibility tree.
void hideWhileVideoFillsWindow(QQuickItem* item);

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

// A rounded box around one line of text: a button's tooltip, a notice. Sized
// to its text, up to a width it is given.
class Bubble : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    enum class Kind { ToolTip, Notice };
    Bubble(Kind kind, QQuickItem* parent = nullptr);

    Kind kind() const { return kind_; }
    QString message() const { return message_; }
    void setMessage(const QString& message);
    void setMaximumWidth(qreal width);
    void paint(QPainter* painter) override;

signals:
    void messageChanged();

private:
    void resize();

    Kind kind_;
    QString message_;
    QFont font_;
    qreal maximumWidth_ = 1e9;
};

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

// A horizontal slider of the floating controls. `value` is what it shows and
// what assistive tools read and set; the model's value comes in through
// follow(). Every change that does not come from there (the pointer, the
// keys, a screen reader) is reported through onMoved.
class ValueSlider : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

public:
    explicit ValueSlider(QQuickItem* parent = nullptr);

    double from() const { return from_; }
    double to() const { return to_; }
    double stepSize() const { return stepSize_; }
    void setRange(double from, double to);
    void setStepSize(double step) { stepSize_ = step; }
    void setFillColor(const QColor& color) { fill_ = color; }
    void setHandleSize(int size) { handleSize_ = size; }

    double value() const { return value_; }
    // A change from the person or their assistive tool.
    void setValue(double value);
    // What the model says, shown unless the slider is held.
    void follow(double current);
    bool pressed() const { return pressed_; }

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QString accessibleDescription() const { return description_; }
    void setAccessibleDescription(const QString& description);

    std::function<void()> onMoved;
    std::function<void(bool)> onPressedChanged;
    // A key the slider does not take itself; accept it to keep it.
    std::function<void(QKeyEvent*)> onUnhandledKey;

    void paint(QPainter* painter) override;

signals:
    void valueChanged();
    void pressedChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    double clamped(double number) const;
    double valueAt(qreal x) const;
    void show(double value);
    void setPressed(bool pressed);

    double from_ = 0;
    double to_ = 1;
    double stepSize_ = 1;
    double value_ = 0;
    double current_ = 0;
    bool pressed_ = false;
    QColor fill_{240, 240, 240};
    int handleSize_ = 12;
    QString name_;
    QString description_;
};

// The loading indicator: twelve spokes, the one just reached the brightest.
class BusyIndicator : public PaintedItem {
    Q_OBJECT

public:
    explicit BusyIndicator(QQuickItem* parent = nullptr);
    void setStep(int step);
    void paint(QPainter* painter) override;

private:
    int step_ = 0;
};

// What stands in for the video: a backdrop, a glyph and one line under it
// (a failure and its reason; the picture playing on another display).
class StandIn : public PaintedItem {
    Q_OBJECT

public:
    struct Look {
        Glyph glyph;
        QColor glyphColor;
        int glyphSize;        // at most, in points
        int glyphShare;       // and at most this part of the width and the height
        double glyphLift;     // the glyph's centre above the item's, in glyph heights
        int gap;              // between the glyph and the line
        QColor textColor;
        int pixelSize;
    };
    StandIn(const Look& look, QQuickItem* parent = nullptr);
    void setBackdrop(const QColor& color);
    void setText(const QString& text);
    void paint(QPainter* painter) override;

private:
    Look look_;
    QColor backdrop_{Qt::black};
    QString text_;
};

}  // namespace desktop
