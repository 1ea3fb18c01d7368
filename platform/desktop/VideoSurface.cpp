/*
 * Draws libmpv's video into a native OpenGL window of its own, with no scene graph around it.
 * attach() prepares a GL context and ties the render context's life to the engine's signals:
 * created once the engine has started, freed before it shuts down. From then on libmpv's update
 * callback posts an event, event() turns that into render(), and render() draws and swaps; expose
 * and resize events come to render() directly. A null renderContext_ means there is nothing to
 * draw, and render(), grabLastFrame() and freeRenderContext() then return at once.
 */
#include "VideoSurface.h"

#include "PostOnce.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

const QEvent::Type kRenderUpdateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QSurfaceFormat videoFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setAlphaBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

// Resolves GL functions through whichever context is current on the calling thread, so one must be
// current while libmpv creates its render context.
void* procAddress(void*, const char* name)
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current != nullptr ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoSurface::VideoSurface()
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(videoFormat());
}

VideoSurface::~VideoSurface()
{
    freeRenderContext();
}

void VideoSurface::attach(MediaEngine* engine)
{
    // The old render context has to go first: freeing it uses the GL context and library that
    // belong to the previous engine, and both are replaced further on.
    freeRenderContext();
    if (engine_ != nullptr) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    engine_ = engine;
    if (engine == nullptr) {
        return;
    }
    // The GL context is made now, while the engine's core starts elsewhere:
    // both take a good part of a second with a software renderer.
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(videoFormat());
    offscreen_ = std::make_unique<QOffscreenSurface>();
    offscreen_->setFormat(videoFormat());
    offscreen_->create();
    if (!context_->create()) {
        context_.reset();
        return;
    }
    // Direct, so that the render context is gone by the time the signal returns; libmpv requires
    // it to be freed before its core is destroyed.
    connect(engine, &MediaEngine::aboutToShutDown, this, &VideoSurface::freeRenderContext, Qt::DirectConnection);
    if (engine->hasStarted()) {
        createRenderContext();
    } else {
        connect(engine, &MediaEngine::started, this, &VideoSurface::createRenderContext, Qt::DirectConnection);
    }
}

void VideoSurface::createRenderContext()
{
    // makeCurrent() comes last, so a return for any of the earlier reasons leaves the current
    // context untouched. The offscreen surface stands in for the window, which may not be exposed
    // yet.
    if (engine_ == nullptr || engine_->handle() == nullptr || !context_ || renderContext_ != nullptr ||
        !context_->makeCurrent(offscreen_.get())) {
        return;
    }
    library_ = engine_->library();
    mpv_opengl_init_params glParameters{&procAddress, nullptr};
    const char* apiType = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(apiType)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParameters},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (library_->mpv_render_context_create(&renderContext_, engine_->handle(), parameters) < 0) {
        renderContext_ = nullptr;
    } else {
        library_->mpv_render_context_set_update_callback(
            renderContext_,
            [](void* context) {
                // On a libmpv thread.
                auto* surface = static_cast<VideoSurface*>(context);
                postOnce(surface, surface->updatePosted_, kRenderUpdateEvent);
            },
            this);
    }
    context_->doneCurrent();
    render(true);
}

void VideoSurface::freeRenderContext()
{
    if (renderContext_ == nullptr) {
        return;
    }
    // The callback holds a plain pointer to this object, so it is withdrawn before anything is
    // torn down.
    library_->mpv_render_context_set_update_callback(renderContext_, nullptr, nullptr);
    if (context_ && context_->makeCurrent(offscreen_.get())) {
        library_->mpv_render_context_free(renderContext_);
        context_->doneCurrent();
    } else {
        library_->mpv_render_context_free(renderContext_);
    }
    renderContext_ = nullptr;
    QCoreApplication::removePostedEvents(this, kRenderUpdateEvent);
}

bool VideoSurface::event(QEvent* event)
{
    if (event->type() == kRenderUpdateEvent) {
        // Cleared before drawing, so that an update arriving during render() can post an event of
        // its own.
        updatePosted_ = false;
        render(false);
        return true;
    }
    return QWindow::event(event);
}

void VideoSurface::exposeEvent(QExposeEvent*)
{
    render(true);
}

void VideoSurface::resizeEvent(QResizeEvent*)
{
    render(true);
}

// Without `force`, draws only if libmpv reports a new frame; expose and resize pass true because
// the window needs repainting even when the video is paused.
void VideoSurface::render(bool force)
{
    if (renderContext_ == nullptr) {
        return;
    }
    const bool newFrame = (library_->mpv_render_context_update(renderContext_) & MPV_RENDER_UPDATE_FRAME) != 0;
    if (!isExposed() || (!newFrame && !force)) {
        return;
    }
    if (!context_->makeCurrent(this)) {
        return;
    }
    drawCurrentFrame(true);
    context_->swapBuffers(this);
    library_->mpv_render_context_report_swap(renderContext_);
}

QSize VideoSurface::drawCurrentFrame(bool waitForTargetTime)
{
    const qreal ratio = devicePixelRatio();
    // libmpv wants device pixels, and the cast drops fractions: 801 wide at a ratio of 1.25 gives
    // 1001, not 1001.25.
    const QSize pixels(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    mpv_opengl_fbo target{static_cast<int>(context_->defaultFramebufferObject()), pixels.width(), pixels.height(), 0};
    int flipY = 1;
    int wait = waitForTargetTime ? 1 : 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &wait},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    library_->mpv_render_context_render(renderContext_, parameters);
    return pixels;
}

QImage VideoSurface::grabLastFrame()
{
    if (renderContext_ == nullptr || !isExposed() || !context_->makeCurrent(this)) {
        return {};
    }
    // Draw the current frame once more into the back buffer and read it back.
    const QSize pixels = drawCurrentFrame(false);
    QImage image(pixels, QImage::Format_RGBA8888);
    context_->functions()->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    context_->doneCurrent();
    // glReadPixels returns the bottom row first, QImage expects the top one.
    return image.mirrored();
}

void VideoSurface::mouseMoveEvent(QMouseEvent*)
{
    if (onPointerMoved) {
        onPointerMoved();
    }
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent*)
{
    if (onDoubleClicked) {
        onDoubleClicked();
    }
}

void VideoSurface::keyPressEvent(QKeyEvent* event)
{
    if (onKeyPressed) {
        onKeyPressed(event);
    }
}
