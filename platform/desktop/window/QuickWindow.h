#pragma once

#include <QQuickWindow>

#include <functional>
#include <memory>

namespace desktop {

class WaylandFrames;

// The top-level window of an NSWindow: one Qt Quick scene on one surface, so
// that the video and everything drawn over it reach the screen together, on
// X11 and on Wayland alike (native child windows become subsurfaces there,
// which Qt 6.4 leaves unmapped).
//
// Main thread only, except that its scene graph renders on Qt Quick's render
// thread (see VideoRenderer for what runs there).
class QuickWindow final : public QQuickWindow {
    Q_OBJECT
    // True while the player's video covers the whole window (full screen): the
    // views it covers hide, which takes them out of the focus chain and out of
    // the accessibility tree.
    Q_PROPERTY(bool videoFillsWindow READ videoFillsWindow NOTIFY videoFillsWindowChanged)

public:
    QuickWindow();
    ~QuickWindow() override;

    // Hides `item` while the player's video covers its window (full screen),
    // which takes it out of the focus chain and the accessibility tree.
    static void hideWhileVideoFillsWindow(QQuickItem* item);

    // The close button, the window manager or close(): closing is never
    // refused; the window hides and its object stays usable.
    std::function<void()> onClose;
    std::function<void(QSize)> onResize;
    // Runs before Tab or Shift+Tab moves the focus, so that controls hidden
    // while idle can show and be reached from the keyboard.
    std::function<void()> onFocusChainRequested;
    // Offered every key before the focused item gets it; true takes it. The
    // media keys act on the player wherever the focus is in the window.
    std::function<bool(int key)> onKeyBeforeItems;

    bool videoFillsWindow() const { return videoFillsWindow_; }
    void setVideoFillsWindow(bool fills);

    // Has the platform make the window's content buffer again at the window's
    // size, when the render thread finds it stuck at another (VideoRenderer).
    void refreshContentBuffer();

    // Chooses the scene graph's graphics API, once, before any window exists:
    // OpenGL, which libmpv renders with, or software rendering on platforms
    // without OpenGL (Qt's offscreen platform in tests), where video stays dark.
    static void chooseGraphicsApi();
    bool rendersWithOpenGL() const;

signals:
    void videoFillsWindowChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool videoFillsWindow_ = false;
    std::unique_ptr<WaylandFrames> waylandFrames_;
};

}  // namespace desktop
