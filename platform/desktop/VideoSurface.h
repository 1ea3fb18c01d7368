#pragma once

#include "MediaEngine.h"

#include <QPointer>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

// The native window the video is drawn into, with OpenGL, by libmpv's render
// API. It is placed in the player view with QWidget::createWindowContainer:
// a window of its own is drawn straight to the screen, without the widget
// stack's extra full-frame composition.
//
// Threading: libmpv's update callback arrives on a libmpv thread and only
// posts an event; rendering happens on the main thread, at most once per
// posted update or expose.
class VideoSurface final : public QWindow {
    Q_OBJECT

public:
    VideoSurface();
    ~VideoSurface() override;

    // Creates the GL context at once, and the render context for `engine`'s
    // video as soon as its core has started, before the media loads, so the
    // engine has its video output when the video starts. Without OpenGL the
    // video stays black.
    void attach(MediaEngine* engine);

    // The last frame drawn, for showing it dimmed while the video plays elsewhere.
    QImage grabLastFrame();

    // Input arriving on the native window, handed to the view that holds it.
    std::function<void()> onPointerMoved;
    std::function<void()> onDoubleClicked;
    std::function<void(QKeyEvent*)> onKeyPressed;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createRenderContext();
    void render(bool force);
    // Renders the current frame into the window's back buffer (GL context
    // current); returns its size in pixels.
    QSize drawCurrentFrame(bool waitForTargetTime);
    void freeRenderContext();

    QPointer<MediaEngine> engine_;
    const Libmpv* library_ = nullptr;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    mpv_render_context* renderContext_ = nullptr;
    std::atomic<bool> updatePosted_{false};
};
