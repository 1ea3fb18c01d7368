#pragma once

#include "platform/desktop/controls/PaintedItem.h"

#include <QFont>
#include <QString>

namespace desktop {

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

}  // namespace desktop
