#pragma once

#include "Libmpv.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// One libmpv player core behind an AVPlayer. Main thread only, except where
// noted.
//
// Threading: libmpv calls back on its own threads; the callbacks only post an
// event to this object, and the main thread then drains libmpv's event queue
// until it is empty. Commands are sent asynchronously, so the main thread never
// waits on the core (the core may itself be waiting for the main thread to
// render a frame).
//
// Start-up: libmpv is loaded and its core started on a short-lived worker
// thread, so that the window and its OpenGL context are built meanwhile on the
// main thread. Until the core has started (started() is emitted on the main
// thread), playback requests are remembered and applied then.
//
// Video: a view that shows the video creates libmpv's render context when the
// core has started, in a direct connection to started(), before the media
// loads (libmpv cannot add a video output later); it must free the render
// context when asked through aboutToShutDown.
class StreamPolicy;

class MediaEngine final : public QObject {
    Q_OBJECT

public:
    // Never fails: without libmpv, or if the core will not start with the
    // required settings, the engine reports failed() and plays nothing.
    explicit MediaEngine(std::string address);
    ~MediaEngine() override;

    // Frees the render context (through aboutToShutDown) and destroys the core.
    // Idempotent; called at the latest when the application terminates.
    void shutDown();
    // Shuts down every engine still alive, in creation order.
    static void shutDownAll();

    // Playback. Before the media has loaded these are remembered and applied
    // when it does: the last seek becomes the start position.
    void seekTo(double seconds, bool exact = true);
    void play();
    void pause();
    // Leaves the player without media.
    void stop();
    // Loads the media again, from `startSeconds`, playing or paused.
    void reload(double startSeconds, bool play);
    void setVolume(double percent);
    void setMuted(bool muted);

    const std::string& address() const { return address_; }
    double position() const { return position_; }
    std::optional<double> duration() const { return duration_; }
    bool isPaused() const { return paused_; }
    bool hasEnded() const { return ended_; }
    bool hasFailed() const { return failed_; }
    double volume() const { return volume_; }
    bool isMuted() const { return muted_; }

    // For the view that renders the video: null until started().
    const Libmpv* library() const { return library_; }
    mpv_handle* handle() const { return handle_; }
    bool hasStarted() const { return started_; }

signals:
    // The core is running; the media loads right after this returns.
    void started();
    // Position, duration, paused, ended, volume or mute changed.
    void stateChanged();
    // Loading or playing failed for good.
    void failed();
    // The render context must be freed now, with its GL context current.
    void aboutToShutDown();

protected:
    bool event(QEvent* event) override;

private:
    void startCore();
    void finishStart();
    void load();
    void drainEvents();
    void command(std::initializer_list<const char*> arguments);
    void setFlag(const char* name, bool value);
    void fail();
    void refuse();

    // Written by the worker thread before it posts its event, read on the
    // main thread only after that event (and the thread's join).
    const Libmpv* library_ = nullptr;
    mpv_handle* handle_ = nullptr;
    std::thread starter_;

    std::string address_;
    // How the core may fetch; outlives the core's streams.
    std::unique_ptr<StreamPolicy> policy_;
    std::atomic<bool> wakeupPosted_{false};

    bool started_ = false;
    bool loaded_ = false;
    std::optional<double> pendingStart_;
    bool pausedRequested_ = true;

    double position_ = 0;
    std::optional<double> duration_;
    bool paused_ = true;
    bool ended_ = false;
    bool failed_ = false;
    double volume_ = 100;
    bool muted_ = false;
};
