#pragma once

#include "app/PlayerWindow.h"
#include "platform/URL.h"
#include "window/OpenPlayerWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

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
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The player window as the launch builds it. The address goes nowhere: port 9
// on loopback refuses at once.
class OpenedWindow {
public:
    explicit OpenedWindow(double start = 0, const char* address = "https://127.0.0.1:9/none.mp4")
    {
        openPlayerWindow(owner, *URL::URLWithString(address), start);
        waitUntil([this] { return topLevel() != nullptr && topLevel()->isExposed(); });
    }

    // Each test opens one window; the ones of earlier tests are gone.
    QQuickWindow* topLevel() const
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick != nullptr && quick->title() == QString::fromUtf8("Tormalune \u00B7 AirPlay")) {
                return quick;
            }
        }
        return nullptr;
    }

    // The items of the window's views, as added to the content view. The
    // video's backdrop (the window's colour painted around the video) is the
    // window's own, not a view.
    QList<QQuickItem*> viewItems() const
    {
        QList<QQuickItem*> views = topLevel()->contentItem()->childItems();
        views.removeIf([](QQuickItem* item) { return item->objectName() == QLatin1String("videoBackdrop"); });
        return views;
    }
    // The item of the window's `index`th view.
    QQuickItem* viewItem(int index) const { return viewItems().value(index); }

    template <typename Type = QQuickItem>
    Type* find(const char* objectName) const
    {
        return topLevel()->contentItem()->findChild<Type*>(QString::fromLatin1(objectName));
    }

    PlayerWindow owner;
};
