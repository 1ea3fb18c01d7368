#include "platform/desktop/render/VideoItem.h"

#include "platform/desktop/accessibility/AssistiveTools.h"
#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/process/PostOnce.h"
#include "platform/desktop/window/QuickWindow.h"
#include "platform/desktop/render/VideoBackdrop.h"
#include "platform/desktop/render/VideoPlacement.h"
#include "platform/desktop/render/VideoRenderer.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <optional>

namespace desktop {

namespace {

const QEvent::Type kRendererEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// How long a test's engine teardown waits for the render thread.
constexpr int kReleaseMilliseconds = 2000;
// How long the video's state holds before assistive tools hear of it.
constexpr int kDescriptionSettleMilliseconds = 150;
// How long after being told of the focus a screen reader is taken to be
// reading what the focus says (Orca 43 takes 40 to 100 ms).
constexpr int kFocusReadMilliseconds = 1000;

}  // namespace

VideoItem::VideoItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setActiveFocusOnTab(true);
    renderer_ = std::make_shared<VideoRenderer>([this] { postOnce(this, notifyPosted_, kRendererEvent); });
    descriptionSettle_.setSingleShot(true);
    descriptionSettle_.setInterval(kDescriptionSettleMilliseconds);
    QObject::connect(&descriptionSettle_, &QTimer::timeout, this, [this] {
        // A change that came as a screen reader took the focus, and that it
        // read then, it has said already.
        const bool readWithFocus = focusTold_.isValid() &&
                                   focusTold_.elapsed() < kFocusReadMilliseconds + kDescriptionSettleMilliseconds &&
                                   accessibleDescription_ == readWithFocus_;
        if (accessibleDescription_ != toldDescription_ && !readWithFocus) {
            tellAssistiveTools(this, QAccessible::DescriptionChanged);
        }
        toldDescription_ = accessibleDescription_;
    });
}

VideoItem::~VideoItem()
{
    // From here on the renderer tells no one; it lives on with the window's
    // render thread until the scene graph goes.
    renderer_->detach();
    delete backdrop_.data();
}

void VideoItem::setEngine(MediaEngine* engine)
{
    if (engine_ != nullptr) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    engine_ = engine;
    told_ = false;
    if (engine == nullptr) {
        renderer_->setCore(nullptr, nullptr);
        return;
    }
    const auto coreStarted = [this] {
        renderer_->setCore(engine_->library(), engine_->handle(), engine_->outputGate());
        if (engine_->handle() == nullptr) {
            return;
        }
        if (window_ != nullptr) {
            auto* quick = qobject_cast<QuickWindow*>(window_.data());
            if (quick != nullptr && !quick->rendersWithOpenGL()) {
                engine_->setVideoOutput(false);
            }
            window_->update();
        }
    };
    connect(engine, &MediaEngine::started, this, coreStarted);
    connect(engine, &MediaEngine::pictureChanged, this, &VideoItem::requestFrame);
    offerBackground();
    connect(engine, &MediaEngine::aboutToShutDown, this, [this] {
        renderer_->releaseContext(kReleaseMilliseconds);
        renderer_->setCore(nullptr, nullptr);
    });
    if (engine->hasStarted()) {
        coreStarted();
    }
}

void VideoItem::setShowsVideo(bool shows)
{
    if (shows != showsVideo_) {
        showsVideo_ = shows;
        emit showsVideoChanged();
        requestFrame();
    }
}

void VideoItem::setShowsStill(bool shows)
{
    if (shows != showsStill_) {
        showsStill_ = shows;
        const bool dropsStill = !shows && !still_.isNull();
        if (dropsStill) {
            still_ = QImage();
            stillChanged_ = true;
        }
        emit showsStillChanged();
        if (dropsStill) {
            emit hasStillChanged();
        }
        update();
    }
}

void VideoItem::captureStill()
{
    renderer_->requestCapture();
    requestFrame();
}

void VideoItem::setAccessibleName(const QString& name)
{
    if (name != accessibleName_) {
        accessibleName_ = name;
        emit accessibilityChanged();
        tellAssistiveTools(this, QAccessible::NameChanged);
    }
}

void VideoItem::setAccessibleDescription(const QString& description)
{
    if (description != accessibleDescription_) {
        accessibleDescription_ = description;
        emit accessibilityChanged();
        // The state passes through others on its way at times (a failure
        // guessed, then named; loading between a seek and its frame), and a
        // screen reader speaks every change of what its focus says: it is
        // told what the state settled on.
        descriptionSettle_.start();
    }
}

void VideoItem::focusTold()
{
    descriptionSettle_.stop();
    toldDescription_ = accessibleDescription_;
    focusTold_.start();
    readWithFocus_.clear();
}

void VideoItem::descriptionRead()
{
    // Orca reads the description as it takes the focus, some time after it
    // was told: a change in between is what it says then, and the change's
    // own event would have it say the same again.
    if (focusTold_.isValid() && focusTold_.elapsed() < kFocusReadMilliseconds) {
        readWithFocus_ = accessibleDescription_;
    }
}

void VideoItem::setBusy(bool busy)
{
    if (busy != busy_) {
        busy_ = busy;
        emit accessibilityChanged();
        QAccessible::State changed;
        changed.busy = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool VideoItem::event(QEvent* event)
{
    if (event->type() == kRendererEvent) {
        notifyPosted_ = false;
        rendererChanged();
        return true;
    }
    return QQuickItem::event(event);
}

void VideoItem::rendererChanged()
{
    if (renderer_->takeStaleContentBuffer()) {
        if (auto* quick = qobject_cast<QuickWindow*>(window_.data())) {
            quick->refreshContentBuffer();
        }
    }
    if (!told_ && engine_ != nullptr && renderer_->hasContext()) {
        told_ = true;
        engine_->setVideoOutput(true);
    }
    // (A capture asked for before the view went back to the video is no
    // longer wanted.)
    QImage still = renderer_->takeCapture();
    if (!still.isNull() && showsStill_) {
        still_ = std::move(still);
        stillChanged_ = true;
        update();
        emit hasStillChanged();
    }
    emit frameArrived();
    requestFrame();
}

void VideoItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange && value.window != nullptr && window_ == nullptr) {
        attachToWindow(value.window);
    }
    if (change == ItemVisibleHasChanged) {
        requestFrame();
    }
    QQuickItem::itemChange(change, value);
}

void VideoItem::attachToWindow(QQuickWindow* window)
{
    window_ = window;
    renderer_->attach(window);
    // Render thread, while the main thread waits for the frame to be synced:
    // the one moment the item's place can be read from there.
    connect(window, &QQuickWindow::beforeSynchronizing, this, &VideoItem::updateTarget, Qt::DirectConnection);
    // Main thread, before every frame is synchronised: the core learns the
    // video's place before the render thread draws it there.
    connect(window, &QQuickWindow::afterAnimating, this, &VideoItem::updatePlacement);
    backdrop_ = new VideoBackdrop(window->contentItem());
    connect(window, &QQuickWindow::colorChanged, this, &VideoItem::offerBackground);
    offerBackground();
    auto* quick = qobject_cast<QuickWindow*>(window);
    if (quick != nullptr && !quick->rendersWithOpenGL() && engine_ != nullptr && engine_->hasStarted()) {
        engine_->setVideoOutput(false);
    }
}

void VideoItem::requestFrame()
{
    if (window_ != nullptr) {
        window_->update();
    }
}

void VideoItem::offerBackground()
{
    if (engine_ != nullptr && window_ != nullptr) {
        engine_->setBackground(window_->color());
    }
    if (backdrop_ != nullptr) {
        backdrop_->update();
    }
}

void VideoItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    requestFrame();
}

QRect VideoItem::targetPixels() const
{
    const qreal ratio = window_->effectiveDevicePixelRatio();
    const QRectF scene = mapRectToScene(boundingRect());
    return {qRound(scene.x() * ratio), qRound(scene.y() * ratio), qRound(scene.width() * ratio),
            qRound(scene.height() * ratio)};
}

QSize VideoItem::framebufferPixels() const
{
    const qreal ratio = window_->effectiveDevicePixelRatio();
    return {qRound(window_->width() * ratio), qRound(window_->height() * ratio)};
}

bool VideoItem::drawsVideo() const
{
    return isVisible() && showsVideo_ && !showsStill_;
}

void VideoItem::setCoveredFoot(qreal points)
{
    if (points != coveredFoot_) {
        coveredFoot_ = points;
        updatePlacement();
    }
}

void VideoItem::updatePlacement()
{
    if (window_ == nullptr) {
        return;
    }
    if (engine_ != nullptr && window_->height() > 0) {
        // libmpv places subtitles in the whole frame (they may use the bars
        // beside the video), so the share is of the window's height.
        engine_->setSubtitleClearance(coveredFoot_ / window_->height());
    }
    const QRect pixels = targetPixels();
    const QSize framebuffer = framebufferPixels();
    // The window takes its new size as soon as the window system gives it,
    // but the items are laid out for it only when its resize event comes,
    // which may be a frame later. Margins from that frame would be the old
    // layout's in the new frame, and libmpv may keep them: its render thread
    // takes them up with the new frame's size, and when the right ones follow
    // its core can see no change from what it had before, and never says so.
    const bool laidOut = window_->contentItem()->size() == QSizeF(window_->size());
    if (engine_ != nullptr && !pixels.isEmpty() && laidOut) {
        engine_->setVideoMargins({pixels.left(), pixels.top(), framebuffer.width() - pixels.x() - pixels.width(),
                                  framebuffer.height() - pixels.y() - pixels.height()},
                                 framebuffer);
    }
    const QColor colour = window_->color();
    const bool filled = engine_ != nullptr && engine_->background() == colour;
    renderer_->expectBackground(filled ? colour : QColor());
    if (backdrop_ != nullptr) {
        // Device pixels back to points, so that the backdrop ends on the very
        // pixel where libmpv's drawing starts, whatever the scale.
        const qreal ratio = window_->effectiveDevicePixelRatio();
        const auto points = [ratio](QRect rect) {
            return QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio);
        };
        std::optional<QRectF> video;
        if (engine_ != nullptr && !engine_->videoShape().display.isEmpty()) {
            video = points(placeVideo(pixels, engine_->videoShape()));
        }
        backdrop_->setVisible(drawsVideo());
        backdrop_->place(window_->size(), points(pixels), !filled || renderer_->backgroundSeen() != colour, video);
    }
}

void VideoItem::updateTarget()
{
    if (window_ == nullptr) {
        return;
    }
    renderer_->setTarget(targetPixels(), framebufferPixels(), drawsVideo());
}

QSGNode* VideoItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    if (!showsStill_ || still_.isNull()) {
        delete node;
        return nullptr;
    }
    auto* texture = static_cast<QSGSimpleTextureNode*>(node);
    if (texture == nullptr) {
        texture = new QSGSimpleTextureNode;
        texture->setOwnsTexture(true);
        stillChanged_ = true;
    }
    if (stillChanged_) {
        texture->setTexture(window()->createTextureFromImage(still_));
        stillChanged_ = false;
    }
    texture->setRect(boundingRect());
    return texture;
}

}  // namespace desktop
