#pragma once

#include <QWidget>

#include <functional>

// A top-level window whose area is the content area of an NSWindow.
class WindowWidget final : public QWidget {
    Q_OBJECT

public:
    WindowWidget();

    // The close button, the window manager or close(): closing is never refused.
    std::function<void()> onClose;
    std::function<void(QSize)> onResize;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
