#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QSlider;
class QToolButton;

// What the controls show.
struct PlaybackState {
    double position = 0;
    std::optional<double> duration;
    bool paused = true;
    double volume = 100;
    bool muted = false;
    bool fullScreen = false;
};

// The floating bar over the video: play/pause, elapsed time, seek bar,
// remaining time, mute, volume, full screen. It only shows state and reports
// what the user asks for; the player view decides what that acts on.
//
// It is a native child window, shaped to its rounded outline, so that it can
// float above the native video window.
class PlaybackControls final : public QWidget {
    Q_OBJECT

public:
    explicit PlaybackControls(QWidget* parent);

    void showState(const PlaybackState& state);
    // True while the user holds the seek bar or the pointer is over the bar.
    bool isInUse() const;

signals:
    void playPauseRequested();
    void seekRequested(double seconds, bool exact);
    void volumeRequested(double percent);
    void muteRequested(bool muted);
    void fullScreenRequested();
    // Any interaction, so the bar stays up while in use.
    void activity();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* playPause_;
    QLabel* elapsed_;
    QSlider* seekBar_;
    QLabel* remaining_;
    QToolButton* mute_;
    QSlider* volume_;
    QToolButton* fullScreen_;
    PlaybackState state_;
    bool updating_ = false;
};

// "1:02:03" or "2:03".
QString formatPlaybackTime(double seconds);
