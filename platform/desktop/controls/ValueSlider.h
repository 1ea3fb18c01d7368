#pragma once

#include "platform/desktop/controls/PaintedItem.h"

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

namespace desktop {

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
    // Screen readers speak every change of a focused slider's value they are
    // told of, as a bare number. A slider that follows playback tells none:
    // its description says where it is in words ("0:07 of 0:30"), told at
    // most once a second as it follows, and the first change after a
    // person's move at once.
    void setSpokenInWords(bool inWords) { spokenInWords_ = inWords; }
    // A move the slider does not see itself (a key it hands on, say).
    void notePersonMoved() { lastTold_.invalidate(); }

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
    void tellDescription();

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
    bool spokenInWords_ = false;
    QElapsedTimer lastTold_;
    QTimer paceTimer_;
};

}  // namespace desktop
