#pragma once

#include "platform/desktop/routing/PlaybackState.h"
#include "platform/desktop/tracks/MediaTrack.h"
#include "platform/desktop/tracks/TrackChoices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace desktop {

class MediaEngine;
class PlayerRouter;
class QuickWindow;

// What the player view shows and what its controls ask for, for the items that
// draw it (PlayerViewItem, PlaybackControls): playback on whichever route is active, loading and failure,
// where the video plays, and when the floating controls show. Main thread only.
//
// The controls show on pointer movement and on keyboard use, and hide after a
// few idle seconds while playing, but never while the pointer is over them,
// one of them has keyboard focus, or a slider is held: a hidden control is
// never focused, and focus never moves because the controls hid.
class PlayerViewModel final : public QObject {
    Q_OBJECT

public:
    // Seconds of waiting before the view says so in words.
    static constexpr int kStallMilliseconds = 10000;
    static constexpr int kIdleMilliseconds = 3000;
    static constexpr int kAnnouncementMilliseconds = 6000;
    // Twelve steps a turn, ten a second.
    static constexpr int kBusyStepMilliseconds = 100;
    // How late a moved position may be shown when no video frame brings it,
    // and while the controls are hidden.
    static constexpr int kPositionMilliseconds = 250;
    static constexpr int kHiddenPositionMilliseconds = 1000;
    // How long a seek here may take to show waiting before it counts as landed.
    static constexpr int kSeekLandingMilliseconds = 1000;
    static constexpr double kStepSeconds = 5;
    static constexpr double kPageSeconds = 30;

    PlayerViewModel(MediaEngine* engine, PlayerRouter* router, QObject* parent = nullptr);

    void setWindow(QuickWindow* window);
    void setControlsEnabled(bool enabled);

    double position() const { return state_.position; }
    double duration() const { return state_.duration.value_or(0); }
    bool hasDuration() const { return state_.duration.has_value() && *state_.duration > 0; }
    bool paused() const { return state_.paused; }
    // At the end, here: play starts over ("Replay").
    bool ended() const { return state_.ended && !failed() && !remote(); }
    bool waiting() const { return state_.waiting && !failed(); }
    bool stalled() const { return stalled_ && waiting(); }
    bool failed() const;
    QString failureText() const;
    QString waitingText() const;
    double volume() const { return state_.volume; }
    bool muted() const { return state_.muted; }
    double speed() const { return state_.speed; }
    // The media's audio and subtitles to choose from: none while a receiver
    // plays it (it plays its own).
    TrackChoices trackChoices() const;
    bool remote() const;
    QString remoteName() const;
    // The video plays on this computer: not paused, ended, failed or routed
    // to a receiver. What keeps the display awake.
    bool playsHere() const { return !remote() && !failed() && !paused() && !ended(); }
    bool fullScreen() const;
    QString elapsedText() const { return formatPlaybackTime(state_.position); }
    QString remainingText() const;
    QString positionText() const;
    // The address's file name (or host): what the view calls the media.
    QString mediaName() const { return mediaName_; }
    // The media's title tag once read, else mediaName(): what the desktop
    // shows as playing.
    QString title() const;
    // Stopped by stop(): paused at the start until played or moved.
    bool stopped() const { return stopped_; }
    QString videoDescription() const;
    bool controlsShown() const { return controlsShown_; }
    QString announcement() const { return announcement_; }
    // Whether the last announcement is still shown: for a while after it
    // came, and never past its cause (a wait that ended, a failure tried again).
    bool announcementShown() const { return announcementShown_; }
    // Whether the view already shows the announcement's words elsewhere
    // (under the failure glyph, the loading indicator or the picture of the
    // other display): then the notice is only heard, not shown twice.
    bool announcementShownElsewhere() const;
    // Which of its twelve steps the loading indicator is at, while it shows.
    //
    // Both are timed here with plain timers, not Qt Quick animations: a running
    // animation keeps Qt Quick's animation clock going, and each tick of it is a whole frame of
    // the window, the video drawn again beneath. Where the display does not
    // pace frames (X11 with software GL) that is as fast as they can be drawn:
    // measured, 1687 frames in two seconds of loading with an animated
    // indicator, 20 with this one.
    int busyStep() const { return busyStep_; }

    // From the view. The play button's one action: play or pause; at the
    // end, play from the start; after a failure, try again from where
    // playback was.
    void togglePlayPause();
    // As the media keys and the desktop ask: play (from the start at the
    // end, again after a failure), pause, or stop (paused at the start).
    void play();
    void pause();
    void stop();
    void seekTo(double seconds, bool exact);
    void seekBy(double seconds);
    void setVolume(double percent);
    void toggleMute();
    void chooseTrack(MediaTrack::Kind kind, int id);
    void setSpeed(double speed);
    void toggleFullScreen();
    void leaveFullScreen();
    // Pointer movement or a key: show the controls, and hide them again when idle.
    void noteActivity();
    void setPointerInControls(bool inside);
    void setFocusInControls(bool inside);
    void setControlHeld(bool held);

    // A new video frame is about to be drawn: a position change waiting to be
    // shown goes into that same frame.
    void videoFrameArrived();

    // For tests.
    void hideControlsNow() { hideWhenIdle(); }

signals:
    void stateChanged();
    void controlsShownChanged();
    void announcementChanged();
    void busyStepChanged();
    // What playback is changed, its position aside (stateChanged also comes
    // with each new position shown, up to every video frame), or stopped().
    void playbackChanged();
    // A seek asked for here has landed: position() is its place.
    void seeked();
    // trackChoices() may have changed: other tracks, another chosen, another route.
    void tracksChanged();
    // The video is about to stop here for another display: keep its last frame.
    void captureStillRequested();

private:
    // What the view shows of the state, but the position.
    struct Shown {
        PlaybackState state;
        bool failed = false;
        QString failureText;
        QString waitingText;
        bool remote = false;
        bool connecting = false;
        QString remoteName;
        QString title;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;
    void refresh();
    void showPosition();
    void hideWhenIdle();
    void setControlsShown(bool shown);
    enum class Cause { None, Waiting, Failure, Connecting };
    void announce(const QString& text, Cause cause = Cause::None);
    void withdrawAnnouncementWithoutCause();
    void updateBusyIndicator();
    void noteSeek();
    void setStopped(bool stopped);

    QPointer<MediaEngine> engine_;
    QPointer<PlayerRouter> router_;
    QPointer<QuickWindow> window_;
    PlaybackState state_;
    QString mediaName_;
    bool stopped_ = false;
    enum class Seek { None, Asked, Landing };
    Seek seek_ = Seek::None;
    QTimer seekFallback_;
    QTimer idleTimer_;
    QTimer stallTimer_;
    Shown shown_;
    bool positionPending_ = false;
    QElapsedTimer pendingSince_;
    QTimer positionTimer_;
    bool stalled_ = false;
    bool controlsEnabled_ = true;
    bool controlsShown_ = true;
    bool pointerInControls_ = false;
    bool focusInControls_ = false;
    bool controlHeld_ = false;
    QString announcement_;
    bool announcementShown_ = false;
    Cause announcementCause_ = Cause::None;
    QTimer announcementTimer_;
    int busyStep_ = 0;
    QTimer busyTimer_;
};

}  // namespace desktop
