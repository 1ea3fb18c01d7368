#pragma once

#include "app/PlayerWindow.h"
#include "platform/URL.h"
#include "window/OpenPlayerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

// Processes events until `condition` holds or `milliseconds` have passed.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The player window as the launch builds it. The address goes nowhere: port 9
// on loopback refuses at once.
class OpenedWindow {
public:
    explicit OpenedWindow(double start = 0)
    {
        openPlayerWindow(owner, *URL::URLWithString("https://127.0.0.1:9/none.mp4"), start);
        waitUntil([this] { return topLevel()->isVisible(); });
    }

    QWidget* topLevel() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QString::fromUtf8("Tormalune \u00B7 AirPlay") && widget->isWindow() &&
                widget->windowType() == Qt::Window) {
                return widget;
            }
        }
        return nullptr;
    }

    PlayerWindow owner;
};
