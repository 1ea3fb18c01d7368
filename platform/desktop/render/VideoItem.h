#pragma once

#include <QImage>
#include <QPointer>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QTimer>

#include <atomic>
#include <memory>

namespace desktop {

class MediaEngine;
class VideoBackdrop;
class VideoRenderer;

// The player view's video area. libmpv draws the video into the window's
// frame beneath this item (see VideoRenderer); the item itself draws nothing
// unless it shows a still frame (the last one seen, kept while the video plays
// on another display). libmpv fills the whole frame with the window's colour
// before it draws, so a backdrop first in the window's scene paints the bars
// beside the video black. Main thread only.
//
// For assistive technology it is one focusable object, named "Video", whose
// description says what plays and how, and which is busy while the media loads.
class VideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool showsVideo READ showsVideo WRITE setShowsVideo NOTIFY showsVideoChanged)
    Q_PROPERTY(bool showsStill READ showsStill WRITE setShowsStill NOTIFY showsStillChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibilityChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription WRITE setAccessibleDescription NOTIFY
                   accessibilityChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY accessibilityChanged)

public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    void setEngine(MediaEngine* engine);

    bool showsVideo() const { return showsVideo_; }
    void setShowsVideo(bool shows);
    // The last frame seen, drawn in place of the video.
    bool showsStill() const { return showsStill_; }
    void setShowsStill(bool shows);
    // Keeps the next video frame drawn as the still.
    Q_INVOKABLE void captureStill();
    bool hasStill() const { return !still_.isNull(); }

    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name);
    QString accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(const QString& description);
    // Assistive tools were told this item took the focus: a screen reader
    // reads the description as it takes it, so what it says now is told.
    void focusTold();
    // An assistive tool read the description.
    void descriptionRead();
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    // How many points at the foot of the video something is drawn over, for
    // the subtitles libmpv draws to stay above it.
    void setCoveredFoot(qreal points);

    // The accessibility tree's "press" action on the video: play or pause.
    Q_INVOKABLE void activate() { emit activated(); }

signals:
    void showsVideoChanged();
    void showsStillChanged();
    // A still arrived or was dropped (hasStill()).
    void hasStillChanged();
    void accessibilityChanged();
    void activated();
    // The player has something new to draw; the window is asked for a frame.
    void frameArrived();

protected:
    bool event(QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    void attachToWindow(QQuickWindow* window);
    // Where the video goes, in device pixels of the window's framebuffer.
    QRect targetPixels() const;
    QSize framebufferPixels() const;
    bool drawsVideo() const;
    // Main thread, before each frame: the core's margins and the backdrop.
    void updatePlacement();
    // Render thread, while the main thread waits: the renderer's target.
    void updateTarget();
    void rendererChanged();
    // The video is drawn in the window's frame, not in this item's: a change
    // to it asks the window, not the item, for a new frame.
    void requestFrame();
    // Tells the core the window's colour, to fill its frame with.
    void offerBackground();

    QPointer<MediaEngine> engine_;
    qreal coveredFoot_ = 0;
    std::shared_ptr<VideoRenderer> renderer_;
    QPointer<QQuickWindow> window_;
    QPointer<VideoBackdrop> backdrop_;
    std::atomic<bool> notifyPosted_{false};
    bool told_ = false;
    bool showsVideo_ = true;
    bool showsStill_ = false;
    QImage still_;
    bool stillChanged_ = false;
    QString accessibleName_ = QStringLiteral("Video");
    QString accessibleDescription_;
    QString toldDescription_;
    QTimer descriptionSettle_;
    QElapsedTimer focusTold_;
    QString readWithFocus_;
    bool busy_ = false;
};

}  // namespace desktop
