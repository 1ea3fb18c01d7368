#pragma once

#include "platform/desktop/controls/PaintedItem.h"

namespace desktop {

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

}  // namespace desktop
