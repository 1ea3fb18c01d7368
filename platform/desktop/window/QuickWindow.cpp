#include "platform/desktop/window/QuickWindow.h"

#include "platform/desktop/controls/PaintedItem.h"
#include "platform/desktop/render/VideoItem.h"
#include "platform/desktop/window/WaylandFrames.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QQuickGraphicsConfiguration>
#include <QResizeEvent>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QTimer>

namespace desktop {

void QuickWindow::hideWhileVideoFillsWindow(QQuickItem* item)
{
    QObject::connect(item, &QQuickItem::windowChanged, item, [item](QQuickWindow* window) {
        auto* quick = qobject_cast<QuickWindow*>(window);
        if (quick == nullptr) {
            return;
        }
        item->setVisible(!quick->videoFillsWindow());
        QObject::connect(quick, &QuickWindow::videoFillsWindowChanged, item,
                         [item, quick] { item->setVisible(!quick->videoFillsWindow()); });
    });
}

namespace {

bool chosenOpenGL = true;

}  // namespace

QuickWindow::QuickWindow()
{
    // The scene is flat, drawn in order: the video, then a few controls over
    // it. A depth and a stencil buffer would only be cleared and tested on
    // every pixel of every frame, which a software rasteriser pays for in
    // full (about a tenth of the helper's CPU while playing, measured).
    QQuickGraphicsConfiguration configuration = graphicsConfiguration();
    configuration.setDepthBufferFor2D(false);
    setGraphicsConfiguration(configuration);
    QSurfaceFormat surface = format();
    surface.setDepthBufferSize(0);
    surface.setStencilBufferSize(0);
    setFormat(surface);
    // The helper's own icon (the one its desktop entry names), from a PNG made
    // at build time: Qt reads PNG by itself, where the SVG would need Qt's SVG
    // module. On Wayland the compositor takes the icon from the desktop entry
    // that the app id names.
    setIcon(QIcon(QStringLiteral(":/tormalune/icons/tormalune-airplay.png")));

    // Screen readers follow the keyboard focus through these events; Qt Quick
    // sends them only for the items its QML marks, and ours are C++. The
    // window's first focus is given before it is shown, and a screen reader
    // takes the focus it hears of only in the active window: it is told again
    // as the window becomes active, or the reader stays on the frame and
    // hears nothing the video says.
    const auto tellFocus = [this] {
        QQuickItem* item = activeFocusItem();
        if (QAccessible::isActive() && isActive() &&
            (qobject_cast<PaintedItem*>(item) != nullptr || qobject_cast<VideoItem*>(item) != nullptr)) {
            QAccessibleEvent event(item, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
            if (auto* video = qobject_cast<VideoItem*>(item)) {
                video->focusTold();
            }
        }
    };
    QObject::connect(this, &QQuickWindow::activeFocusItemChanged, this, tellFocus);
    QObject::connect(this, &QWindow::activeChanged, this, tellFocus);
    waylandFrames_ = WaylandFrames::attach(this);
}

QuickWindow::~QuickWindow() = default;

void QuickWindow::chooseGraphicsApi()
{
    const QString platform = QGuiApplication::platformName();
    chosenOpenGL = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    QQuickWindow::setGraphicsApi(chosenOpenGL ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
}

bool QuickWindow::rendersWithOpenGL() const
{
    return chosenOpenGL;
}

void QuickWindow::refreshContentBuffer()
{
    // A resize to the same size: Qt's Wayland backend then makes the buffer
    // again, since the helper turns its check for an unchanged size off
    // (QT_WAYLAND_DISABLE_RESIZECHECK, set at start).
    resize(size());
    update();
}

void QuickWindow::setVideoFillsWindow(bool fills)
{
    if (fills == videoFillsWindow_) {
        return;
    }
    videoFillsWindow_ = fills;
    if (fills) {
        showFullScreen();
    } else {
        showNormal();
    }
    emit videoFillsWindowChanged();
}

bool QuickWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Hidden, not destroyed: the object outlives its closing, and tearing
        // down the scene graph here would make the close wait for it. Hidden
        // from the event loop, too: hiding waits for the render thread to
        // finish its frame, which a close that ends the process (it asks for
        // termination just here) need not wait for.
        event->ignore();
        if (onClose) {
            onClose();
        }
        QTimer::singleShot(0, this, &QWindow::hide);
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && onFocusChainRequested) {
            onFocusChainRequested();
        }
        if (onKeyBeforeItems && onKeyBeforeItems(key)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::UpdateRequest:
        if (waylandFrames_) {
            waylandFrames_->beforeUpdate();
        }
        break;
    default:
        break;
    }
    return QQuickWindow::event(event);
}

void QuickWindow::resizeEvent(QResizeEvent* event)
{
    QQuickWindow::resizeEvent(event);
    if (onResize) {
        onResize(event->size());
    }
}

}  // namespace desktop
