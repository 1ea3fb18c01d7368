#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace desktop {

// What the router needs of playback here: the engine (MediaEngine), or a fake
// in the router's tests. Main thread only.
class MediaPlayback : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::string& address() const = 0;
    virtual double position() const = 0;
    virtual std::optional<double> duration() const = 0;
    virtual bool isPaused() const = 0;
    // What the person last asked for; the engine may not have caught up yet.
    virtual bool wantsToPlay() const = 0;
    // The engine runs: until then, what was asked for is what will happen.
    virtual bool hasStarted() const = 0;
    // Opening, seeking or waiting for data: frames are not flowing yet.
    virtual bool isWaiting() const = 0;
    virtual bool hasEnded() const = 0;
    virtual bool hasFailed() const = 0;
    virtual double volume() const = 0;
    virtual bool isMuted() const = 0;
    // The playback speed, 1 for normal, the pitch kept.
    virtual double speed() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(double seconds, bool exact = true) = 0;
    // From where the last seek asked to be, not where the picture has got to.
    virtual void seekBy(double seconds) = 0;
    // Loads the media again, from `startSeconds`, playing or paused.
    virtual void reload(double startSeconds, bool play) = 0;
    // After a failure: loads the media again from where playback was, playing.
    virtual void retry() = 0;
    // Leaves playback without media.
    virtual void stop() = 0;
    virtual void setVolume(double percent) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setSpeed(double speed) = 0;

signals:
    // Position, duration, paused, ended, waiting, volume, mute or speed changed.
    void stateChanged();
};

}  // namespace desktop
