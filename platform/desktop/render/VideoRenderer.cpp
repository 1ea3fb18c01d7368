#include "platform/desktop/render/VideoRenderer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <qpa/qplatformnativeinterface.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <condition_variable>

namespace desktop {

namespace {

// Frames the content buffer may lag behind the window's size while Qt
// catches up with a change of size, before it counts as stuck.
constexpr int kStaleContentBufferFrames = 3;

void* procAddress(void*, const char* name)
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current != nullptr ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
}

// Signals the waiting main thread once the render thread has freed the context.
std::condition_variable& released()
{
    static std::condition_variable condition;
    return condition;
}

class ReleaseJob final : public QRunnable {
public:
    explicit ReleaseJob(std::function<void()> work) : work_(std::move(work)) {}
    void run() override { work_(); }

private:
    std::function<void()> work_;
};

}  // namespace

VideoRenderer::VideoRenderer(std::function<void()> notify) : notify_(std::move(notify)) {}

VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::attach(QQuickWindow* window)
{
    window_ = window;
    const std::shared_ptr<VideoRenderer> self = shared_from_this();
    // Direct connections: these run on the render thread, inside the frame.
    connections_.push_back(QObject::connect(window, &QQuickWindow::beforeRendering, window,
                                            [self] { self->createContext(); }, Qt::DirectConnection));
    connections_.push_back(QObject::connect(window, &QQuickWindow::beforeRenderPassRecording, window,
                                            [self] { self->render(); }, Qt::DirectConnection));
    connections_.push_back(QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [self] {
            // Render thread: the only writer of context_, so no lock is needed to read it.
            if (self->context_ != nullptr) {
                self->library_->mpv_render_context_report_swap(self->context_);
            }
        },
        Qt::DirectConnection));
    connections_.push_back(QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window,
                                            [self] { self->freeContext(); }, Qt::DirectConnection));
}

void VideoRenderer::detach()
{
    for (const QMetaObject::Connection& connection : connections_) {
        QObject::disconnect(connection);
    }
    connections_.clear();
    std::lock_guard lock(mutex_);
    notifying_ = false;
}

void VideoRenderer::setCore(const Libmpv* library, mpv_handle* handle, std::shared_ptr<OutputGate> outputGate)
{
    std::lock_guard lock(mutex_);
    library_ = library;
    handle_ = handle;
    outputGate_ = std::move(outputGate);
}

void VideoRenderer::setTarget(QRect pixels, QSize framebuffer, bool visible)
{
    std::lock_guard lock(mutex_);
    target_ = pixels;
    framebuffer_ = framebuffer;
    visible_ = visible;
}

void VideoRenderer::expectBackground(QColor colour)
{
    std::lock_guard lock(mutex_);
    expectedBackground_ = colour;
}

QColor VideoRenderer::backgroundSeen() const
{
    std::lock_guard lock(mutex_);
    return backgroundSeen_;
}

void VideoRenderer::requestCapture()
{
    std::lock_guard lock(mutex_);
    captureRequested_ = true;
}

QImage VideoRenderer::takeCapture()
{
    std::lock_guard lock(mutex_);
    return std::exchange(capture_, QImage());
}

bool VideoRenderer::takeStaleContentBuffer()
{
    std::lock_guard lock(mutex_);
    return std::exchange(staleContentBuffer_, false);
}

bool VideoRenderer::hasContext() const
{
    std::lock_guard lock(mutex_);
    return context_ != nullptr;
}

bool VideoRenderer::releaseContext(int milliseconds)
{
    if (!hasContext()) {
        return true;
    }
    if (window_ != nullptr) {
        const std::shared_ptr<VideoRenderer> self = shared_from_this();
        window_->scheduleRenderJob(new ReleaseJob([self] { self->freeContext(); }), QQuickWindow::NoStage);
        window_->update();
    }
    std::unique_lock lock(mutex_);
    return released().wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return context_ == nullptr; });
}

namespace {

struct NativeDisplay {
    mpv_render_param_type type = MPV_RENDER_PARAM_INVALID;
    void* display = nullptr;
};

// The Wayland display or Xlib display Qt draws the window on; none on
// other platforms (offscreen).
NativeDisplay nativeDisplay()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        void* display = native == nullptr ? nullptr : native->nativeResourceForIntegration("wl_display");
        return display == nullptr ? NativeDisplay{} : NativeDisplay{MPV_RENDER_PARAM_WL_DISPLAY, display};
    }
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 == nullptr ? nullptr : x11->display();
    return display == nullptr ? NativeDisplay{} : NativeDisplay{MPV_RENDER_PARAM_X11_DISPLAY, display};
}

}  // namespace

// Render thread, with the scene graph's OpenGL context current.
void VideoRenderer::createContext()
{
    const Libmpv* library = nullptr;
    mpv_handle* handle = nullptr;
    std::shared_ptr<OutputGate> outputGate;
    {
        std::lock_guard lock(mutex_);
        if (context_ != nullptr || handle_ == nullptr) {
            return;
        }
        library = library_;
        handle = handle_;
        outputGate = outputGate_;
    }
    if (QOpenGLContext::currentContext() == nullptr) {
        return;
    }
    window_->beginExternalCommands();
    mpv_opengl_init_params glParameters{&procAddress, nullptr};
    const char* apiType = MPV_RENDER_API_TYPE_OPENGL;
    // The window's own display connection: libmpv's VA-API interop opens
    // VA-API on it, as mpv's own window does, instead of looking for a DRM
    // render node of its own.
    const NativeDisplay native = nativeDisplay();
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(apiType)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParameters},
        {native.type, native.display},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    if (library->mpv_render_context_create(&context, handle, parameters) < 0) {
        context = nullptr;
    }
    QQuickOpenGLUtils::resetOpenGLState();
    window_->endExternalCommands();
    if (context == nullptr) {
        return;
    }
    library->mpv_render_context_set_update_callback(
        context,
        [](void* data) {
            // On a libmpv thread: only pass the news on.
            auto* renderer = static_cast<VideoRenderer*>(data);
            std::lock_guard lock(renderer->mutex_);
            if (renderer->notifying_) {
                renderer->notify_();
            }
        },
        this);
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        context_ = context;
        notify = notifying_;
    }
    if (outputGate != nullptr) {
        outputGate->open();
    }
    if (notify) {
        notify_();
    }
}

// Render thread, inside the window's render pass, after it was cleared.
void VideoRenderer::render()
{
    QRect target;
    QSize framebufferSize;
    bool visible = false;
    bool capture = false;
    QColor lookFor;
    const Libmpv* library = nullptr;
    mpv_render_context* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        framebufferSize = framebuffer_;
        if (context_ != nullptr) {
            library = library_;
            context = context_;
            target = target_;
            visible = visible_;
            // Asked for as the view turns from the video to a still of it,
            // often before the render thread has drawn the frame that shows
            // it: the video is then drawn once more, under the view's cover.
            capture = captureRequested_;
            if (expectedBackground_.isValid() && expectedBackground_ != backgroundSeen_) {
                lookFor = expectedBackground_;
            }
        }
    }
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (gl == nullptr || framebufferSize.isEmpty()) {
        return;
    }
    // Asked for once in the frame: where the window draws its own title bar
    // the answer is a content buffer, which Qt makes again on any call after
    // the main thread has changed the window's size.
    const GLuint content = gl->defaultFramebufferObject();
    // Whatever the view shows: a stuck buffer shrinks the whole window.
    checkContentBuffer(gl, content, framebufferSize);
    if (context == nullptr || (!visible && !capture) || target.isEmpty()) {
        return;
    }
    window_->beginExternalCommands();
    QQuickOpenGLUtils::resetOpenGLState();
    library->mpv_render_context_update(context);
    // libmpv draws over the whole framebuffer and puts the video in the target
    // by its margins (set by the view). It clears what it draws over first: a
    // clear of the whole framebuffer is a plain fill, where a clear of part of
    // it is a rectangle drawn through the rasteriser's shaders, which costs a
    // software rasteriser about a tenth of a frame's work. The core fills
    // with the window's colour, and the scene graph paints only what that
    // leaves wrong: the bars beside the video black, and the band until the
    // colour is seen here (see VideoItem).
    mpv_opengl_fbo framebuffer{static_cast<int>(content), framebufferSize.width(), framebufferSize.height(), 0};
    int flipY = 1;
    int waitForTargetTime = 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &framebuffer},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &waitForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    library->mpv_render_context_render(context, parameters);
    // libmpv leaves framebuffer 0 bound, the window's own surface: with a
    // content buffer that is not what it drew into, and the platform may be
    // resizing that surface from the main thread (reading it then crashed
    // Mesa's software rasteriser).
    gl->functions()->glBindFramebuffer(GL_FRAMEBUFFER, content);
    QImage picture;
    if (capture) {
        const int bottom = framebufferSize.height() - (target.y() + target.height());
        picture = QImage(target.size(), QImage::Format_RGBA8888);
        gl->functions()->glReadPixels(target.x(), bottom, target.width(), target.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                                      picture.bits());
        picture = picture.mirrored();
    }
    // One pixel just above the target, only until the colour shows there: a
    // read-back makes the rasteriser finish what it has so far.
    bool seen = false;
    if (lookFor.isValid() && target.y() > 0) {
        std::array<unsigned char, 4> pixel{};
        gl->functions()->glReadPixels(target.x(), framebufferSize.height() - target.y(), 1, 1, GL_RGBA,
                                      GL_UNSIGNED_BYTE, pixel.data());
        const auto near = [](unsigned char got, int wanted) { return std::abs(int(got) - wanted) <= 1; };
        seen = near(pixel[0], lookFor.red()) && near(pixel[1], lookFor.green()) && near(pixel[2], lookFor.blue());
    }
    QQuickOpenGLUtils::resetOpenGLState();
    window_->endExternalCommands();
    if (capture || seen) {
        tellMainThread([&] {
            if (capture) {
                capture_ = std::move(picture);
                captureRequested_ = false;
            }
            if (seen) {
                backgroundSeen_ = lookFor;
            }
        });
    }
}

template <typename Change>
void VideoRenderer::tellMainThread(Change&& change)
{
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        change();
        notify = notifying_;
    }
    if (notify) {
        notify_();
    }
}

// Render thread, inside the frame. Where the window draws its own title bar
// (Wayland without server-side decorations: GNOME, weston), Qt renders the
// scene into a content buffer of the window's size and copies it into the
// window with the bar around it. Qt 6.4 sizes that buffer from the window's
// geometry as the render thread reads it, while the main thread changes the
// geometry: leaving full screen, about one time in eight under GNOME, the
// buffer stayed at the screen's size, and the window showed its content
// shrunk into a corner until its size changed again. Seen here as a colour
// attachment of another size than the frame, frame after frame; the window
// then has Qt make the buffer again (QuickWindow::refreshContentBuffer).
void VideoRenderer::checkContentBuffer(QOpenGLContext* gl, unsigned int content, QSize framebuffer)
{
    if (content == 0) {
        return;  // the window's own surface, which the platform sizes
    }
    QOpenGLExtraFunctions* functions = gl->extraFunctions();
    GLint bound = 0;
    functions->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    functions->glBindFramebuffer(GL_FRAMEBUFFER, content);
    GLint type = GL_NONE;
    GLint texture = 0;
    functions->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    functions->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
    functions->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (type != GL_TEXTURE) {
        return;
    }
    GLint previous = 0;
    GLint width = 0;
    GLint height = 0;
    functions->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    functions->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    functions->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    functions->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    functions->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (QSize(width, height) == framebuffer) {
        framesWithStaleContentBuffer_ = 0;
        return;
    }
    if (++framesWithStaleContentBuffer_ == kStaleContentBufferFrames) {
        tellMainThread([this] { staleContentBuffer_ = true; });
    }
}

// Render thread, with the scene graph's OpenGL context current.
void VideoRenderer::freeContext()
{
    mpv_render_context* context = nullptr;
    const Libmpv* library = nullptr;
    {
        std::lock_guard lock(mutex_);
        context = std::exchange(context_, nullptr);
        library = library_;
    }
    if (context != nullptr) {
        library->mpv_render_context_set_update_callback(context, nullptr, nullptr);
        library->mpv_render_context_free(context);
    }
    released().notify_all();
}

}  // namespace desktop
