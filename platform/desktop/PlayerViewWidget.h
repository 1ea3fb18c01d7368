#pragma once

#include "MediaEngine.h"
#include "PlaybackControls.h"
#include "PlayerRouter.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class VideoSurface;

// Drawn in place of the video when there is none to show: after a failure to
// load (a plain glyph), or while the video plays on another display.
class MediaOverlay final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Hidden, Failed, PlayingElsewhere };

    explicit MediaOverlay(QWidget* parent);
    void showFailure();
    void showPlayingElsewhere(const QImage& lastFrame, const QString& displayName);
    void hideOverlay();
    Mode mode() const { return mode_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode mode_ = Mode::Hidden;
    QImage lastFrame_;
    QString displayName_;
};

// The player view: the video, the floating controls over it, and the overlay.
class PlayerViewWidget final : public QWidget {
    Q_OBJECT

public:
    PlayerViewWidget();
    ~PlayerViewWidget() override;

    // The player's engine draws the video; the router takes what the
    // controls ask for, on whichever route is active.
    void setPlayer(MediaEngine* engine, PlayerRouter* router);
    void setControlsEnabled(bool enabled);

    // True while full screen: the view then covers its whole window.
    bool fillsWindow() const { return fillsWindow_; }

    VideoSurface* surface() const { return surface_; }
    PlaybackControls* controls() const { return controls_; }
    MediaOverlay* overlay() const { return overlay_; }

    // Called when the view enters or leaves full screen, so that its backing
    // places it over the whole window or back at its frame.
    std::function<void()> onFillsWindowChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void refresh();
    void noteActivity();
    void hideControlsWhenIdle();
    void togglePlayPause();
    void seekBy(double seconds);
    void toggleFullScreen();
    void setFullScreen(bool fullScreen);
    void updateOverlay();
    PlaybackState currentState() const;

    QPointer<MediaEngine> engine_;
    QPointer<PlayerRouter> router_;
    QImage lastFrame_;
    VideoSurface* surface_ = nullptr;
    QWidget* container_ = nullptr;
    PlaybackControls* controls_ = nullptr;
    MediaOverlay* overlay_ = nullptr;
    QTimer idleTimer_;
    bool controlsEnabled_ = true;
    bool fillsWindow_ = false;
    bool wasPaused_ = true;
};
