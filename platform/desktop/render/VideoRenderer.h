#pragma once

#include "platform/desktop/engine/CoreHooks.h"
#include "platform/desktop/engine/Libmpv.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QOpenGLContext;
class QQuickWindow;

namespace desktop {

// Draws one libmpv core's video straight into its Qt Quick window's frame, on
// Qt Quick's render thread, after the frame is cleared and before the scene
// graph draws the rest of the window (the bars beside the video, the hint, the
// picker and the floating controls) over it. No intermediate texture, no extra copy.
//
// Threads:
// - Render thread: creates, uses and frees the render context, and calls
//   nothing of libmpv but mpv_render_* functions, always with
//   MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME = 0. It never waits for the main
//   thread or for the core, so a frame always finishes.
// - Main thread: sets what to draw (setCore, setTarget, ...), under a mutex
//   that the render thread holds only to copy those values.
// - libmpv's threads: the update callback only hands "a new frame is ready" to
//   the notify function, which must not block (it posts an event).
// Qt Quick's main thread waits for the render thread while it synchronises a
// frame; since a frame always finishes, that wait is bounded.
class VideoRenderer final : public std::enable_shared_from_this<VideoRenderer> {
public:
    // `notify` runs on libmpv's or the render thread: a frame is ready, or the
    // render context came or went (see hasContext()).
    explicit VideoRenderer(std::function<void()> notify);
    ~VideoRenderer();

    // Main thread: follows `window`'s rendering from now on. Call once.
    void attach(QQuickWindow* window);
    // Main thread: stops notifying; call before the notify target goes.
    void detach();

    // Main thread: the core whose video to draw; null to draw nothing.
    // `outputGate` is opened (on the render thread) once the render context
    // exists, so that the core may make its video output without waiting for
    // the main thread.
    void setCore(const Libmpv* library, mpv_handle* handle, std::shared_ptr<OutputGate> outputGate = nullptr);
    // Where the video goes, in device pixels of the window's framebuffer
    // (origin top left, `framebuffer` large); whether to draw it at all. The
    // core must have been given the same place as margins
    // (MediaEngine::setVideoMargins): libmpv draws over the whole framebuffer.
    // Called while the main thread waits for the frame to be synchronised.
    void setTarget(QRect pixels, QSize framebuffer, bool visible);
    // Main thread: the colour the core was told to fill its frame with around
    // the video. The core takes it up a frame or two after it confirms it, so
    // the render thread looks at one pixel it filled (above the video) after
    // each frame until that pixel has this colour; backgroundSeen() then
    // returns it. Invalid: nothing to look for.
    void expectBackground(QColor colour);
    QColor backgroundSeen() const;
    // Main thread: read the next drawn video frame back (see takeCapture()).
    void requestCapture();
    QImage takeCapture();

    // Whether the render context exists (any thread).
    bool hasContext() const;

    // Main thread: whether the window's content buffer has stayed the wrong
    // size for several frames since last asked (see render()); asking clears it.
    bool takeStaleContentBuffer();

    // Main thread, before the core is destroyed: frees the render context on
    // the render thread and waits for it, at most `milliseconds`.
    bool releaseContext(int milliseconds);

private:
    void createContext();
    void render();
    void freeContext();
    void checkContentBuffer(QOpenGLContext* gl, unsigned int content, QSize framebuffer);
    // Render thread: makes `change` to what the main thread reads, under the
    // lock, then tells the main thread, unless it no longer listens.
    template <typename Change>
    void tellMainThread(Change&& change);

    std::function<void()> notify_;
    QQuickWindow* window_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;

    mutable std::mutex mutex_;
    // Shared: written on the main thread, read on the render thread.
    const Libmpv* library_ = nullptr;
    mpv_handle* handle_ = nullptr;
    std::shared_ptr<OutputGate> outputGate_;
    QRect target_;
    QSize framebuffer_;
    bool visible_ = false;
    bool captureRequested_ = false;
    QColor expectedBackground_;
    QColor backgroundSeen_;
    bool notifying_ = true;
    QImage capture_;
    bool staleContentBuffer_ = false;
    // Render thread only (and read under the mutex).
    mpv_render_context* context_ = nullptr;
    int framesWithStaleContentBuffer_ = 0;
};

}  // namespace desktop
