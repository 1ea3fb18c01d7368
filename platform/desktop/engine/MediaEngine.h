#pragma once

#include "platform/desktop/engine/CoreHooks.h"
#include "platform/desktop/engine/Libmpv.h"
#include "platform/desktop/engine/CommandJournal.h"
#include "platform/desktop/engine/FailureDiagnosis.h"
#include "platform/desktop/engine/MediaFailure.h"
#include "platform/desktop/engine/TrackPreference.h"
#include "platform/desktop/engine/VideoShape.h"
#include "platform/desktop/routing/MediaPlayback.h"
#include "platform/desktop/tracks/MediaTrack.h"
#include "platform/desktop/tracks/PreferredLanguages.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

// One libmpv player core behind an AVPlayer.
//
// Threads, and who waits on whom:
// - The main thread calls every member function here. Towards libmpv it uses
//   only calls that do not wait for the playback core: the *_async functions,
//   mpv_observe_property, mpv_request_log_messages and mpv_wait_event with a
//   zero timeout. So the main thread never waits on the core.
// - The hook thread (CoreHooks) answers the core's hooks through a client
//   handle of its own, and may wait on the core there.
// - The stream policy's network thread fetches what the core reads through
//   our own stream (see StreamPolicy); the core's demuxer threads wait on it,
//   never on the main thread.
// - A short-lived start thread loads libmpv and creates and initialises the
//   core (mpv_create, options, mpv_initialize: these do wait for the core),
//   while the window is built on the main thread. It touches nothing else.
// - The render thread (see VideoRenderer) calls only mpv_render_* functions.
// - libmpv's own threads call the wakeup callback, which only posts an event;
//   the main thread then drains libmpv's event queue until it is empty.
//
// Order: commands that depend on each other are chained through libmpv's
// replies, never sent back to back and left to chance. The first load carries
// the start position as its own per-file option, so no seek or option change
// races with it. Every reply is kept in a short journal that tests read.
//
// Video: libmpv can only show video if its render context exists before it
// creates its video output, which it does once the media is open and its
// tracks are chosen (the on_preloaded hook). The engine opens the media as
// soon as the core runs, so that fetching and probing overlap the window's
// first frames, and the hook thread holds that hook at the output gate: the
// view's renderer opens it once its render context exists, or the engine
// once it has set the output to none (setVideoOutput(false), or no answer
// from any view in time). A core that refuses the hook opens nothing until
// the view has answered.
class StreamPolicy;

class MediaEngine final : public MediaPlayback {
    Q_OBJECT

public:
    // Never fails: without libmpv, or if the core will not start with the
    // required settings, the engine reports failed() and plays nothing.
    explicit MediaEngine(std::string address);
    ~MediaEngine() override;

    // Destroys the core. Only tests need this: the program ends its process
    // without tearing engines down. The view must have freed its render
    // context first (aboutToShutDown is its cue).
    void shutDown();

    // Playback. Before the media has loaded these are remembered and applied
    // when it does: the last seek becomes the start position.
    void seekTo(double seconds, bool exact = true) override;
    // From where the last seek asked to be, not where the picture has got
    // to: presses that come faster than seeks complete all count.
    void seekBy(double seconds) override;
    void play() override;
    void pause() override;
    // Leaves the player without media.
    void stop() override;
    // Loads the media again, from `startSeconds`, playing or paused.
    void reload(double startSeconds, bool play) override;
    // After a failure: loads the media again from where playback was, playing.
    void retry() override;
    void setVolume(double percent) override;
    void setMuted(bool muted) override;
    void setSpeed(double speed) override;

    // The media's audio and subtitle tracks, as the core lists them (empty
    // until it has opened the media), and the person's choice among them:
    // subtitles off for `id` 0. The choice holds for the media's next load
    // too (a reload, the way back from a receiver). Until the person chooses,
    // what plays follows their languages (TrackChoices).
    const std::vector<MediaTrack>& tracks() const { return tracks_; }
    void chooseTrack(MediaTrack::Kind kind, int id);
    // The languages the choices follow; the environment's unless a test says.
    void setPreferredLanguages(PreferredLanguages languages) { preference_->setLanguages(std::move(languages)); }
    PreferredLanguages preferredLanguages() const { return preference_->languages(); }

    // From the view: whether a render context for this core now exists. Until
    // one of these arrives (or a short grace period passes), nothing is opened.
    void setVideoOutput(bool available);

    // From the view: where in the frame libmpv draws the video goes, as the
    // pixels of the frame left out on each side (libmpv's video margins). The
    // frame is `frame` pixels large. Applied when the core has started.
    struct Margins {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Margins&) const = default;
    };
    void setVideoMargins(Margins margins, QSize frame);
    // From the view: the colour libmpv fills its frame with around the video,
    // an opaque one (libmpv's own is black). Applied when the core has
    // started; background() is the colour the core has confirmed, if any.
    void setBackground(QColor colour);
    // From the view: how much of the frame's foot, as a fraction of its
    // height, something is drawn over (the floating controls while they
    // show), for subtitles to stay above. Applied when the core has started.
    void setSubtitleClearance(double fraction);
    std::optional<QColor> background() const { return background_; }

    // The video as libmpv's output receives it (see VideoShape); where it
    // goes in the frame is VideoPlacement's.
    const VideoShape& videoShape() const { return videoShape_; }

    const std::string& address() const override { return address_; }
    double position() const override { return position_; }
    std::optional<double> duration() const override { return duration_; }
    bool isPaused() const override { return paused_; }
    // What the person last asked for; the core may not have caught up yet.
    bool wantsToPlay() const override { return !pausedRequested_; }
    bool hasEnded() const override { return ended_; }
    bool hasFailed() const override { return diagnosis_.hasFailed(); }
    MediaFailure failure() const { return diagnosis_.failure(); }
    double volume() const override { return volume_; }
    bool isMuted() const override { return muted_; }
    // The media's title tag, once it has been read; empty when it has none.
    const QString& title() const { return title_; }
    double speed() const override { return speed_; }
    // Opening, seeking or waiting for data: frames are not flowing yet.
    bool isWaiting() const override;
    // Opening the media: it has not played yet since it was (re)loaded.
    bool isOpening() const { return opening_ && !hasFailed(); }

    // For the view that renders the video: null until started().
    const Libmpv* library() const { return library_; }
    mpv_handle* handle() const { return handle_; }
    // For the view's renderer: opened once its render context exists. Any thread.
    const std::shared_ptr<OutputGate>& outputGate() const { return outputGate_; }
    bool hasStarted() const override { return started_; }

    // libmpv's answer to each command, as the engine saw it, oldest first.
    using Reply = CommandJournal::Reply;
    const std::vector<Reply>& replies() const { return journal_.replies(); }

signals:
    // The core is running; a view should now create its render context.
    void started();
    // Loading or playing failed for good; failure() says why.
    void failed();
    // The core is about to go: a render context for it must be freed now.
    void aboutToShutDown();
    // background() or videoShape() changed.
    void pictureChanged();
    // tracks() changed: another media, or another track chosen.
    void tracksChanged();

protected:
    bool event(QEvent* event) override;

private:
    using Completion = CommandJournal::Completion;

    void startCore();
    void finishStart();
    void loadWhenReady();
    // Where libmpv sends video: the render context, or nowhere.
    void setOutput(bool rendered, Completion then);
    bool mayOpen() const { return videoOutput_.has_value() || outputGated_; }
    void load();
    void drainEvents();
    void handleLogMessage(const mpv_event_log_message& message);
    // Sends a command; `then` runs on its reply.
    void command(std::vector<std::pair<std::string, std::string>> namedArguments, std::string journalArgument,
                 Completion then = nullptr);
    void setFlag(const char* name, bool value, Completion then = nullptr);
    // Sends the view's margins to the core: after a start, and when they change.
    void applyVideoMargins();
    // Sends the view's background colour to the core, under the option's
    // name in this libmpv or, failing that, its later name.
    void applyBackground();
    void readVideoShape(const mpv_node* node);
    // The title tag from the media's metadata, if it has one.
    void readTitle(const mpv_node& metadata);
    void readTracks(const mpv_node* node);
    // The person's choice, or else the default, once per file the core opens.
    void settleTracks();
    void selectTrack(MediaTrack::Kind kind, int id, Completion then = nullptr);
    // Why a fetch failed, as our own network client saw it.
    void fetchFailed(MediaFailure failure);
    void noteCause(MediaFailure cause);
    void fail(MediaFailure failure);
    // The failure became known, or its reason did.
    void failureChanged();
    void setWaiting(bool opening, bool seeking);

    // Written by the start thread before it posts its event, read on the main
    // thread only after that event (and the thread's join).
    const Libmpv* library_ = nullptr;
    mpv_handle* handle_ = nullptr;
    MediaFailure startFailure_ = MediaFailure::None;
    std::unique_ptr<CoreHooks> hooks_;
    std::thread starter_;

    std::string address_;
    // How the core may fetch; made before the core, outlives its streams.
    std::unique_ptr<StreamPolicy> policy_;
    std::shared_ptr<OutputGate> outputGate_ = std::make_shared<OutputGate>();
    std::atomic<bool> wakeupPosted_{false};

    bool started_ = false;
    std::optional<bool> videoOutput_;
    // The core will hold its video output at the gate (see above). Written
    // by the start thread, as library_ is.
    bool outputGated_ = false;
    bool loadRequested_ = false;
    bool loaded_ = false;
    std::optional<double> pendingStart_;
    bool pausedRequested_ = true;

    double position_ = 0;
    std::optional<double> duration_;
    bool paused_ = true;
    bool ended_ = false;
    bool opening_ = true;
    bool seeking_ = false;
    bool buffering_ = false;
    FailureDiagnosis diagnosis_;
    double volume_ = 100;
    Margins margins_;
    QSize marginsFrame_;
    QColor requestedBackground_;
    // libmpv's sub-pos: 100 puts subtitles at the foot of the frame.
    int subtitlePosition_ = 100;
    void applySubtitlePosition();
    std::optional<QColor> background_;
    VideoShape videoShape_;
    bool muted_ = false;
    QString title_;
    double speed_ = 1;
    // Read by the hook thread as each file opens; made before the core.
    std::shared_ptr<TrackPreference> preference_ = std::make_shared<TrackPreference>();
    // Computed on the main thread for the start thread, which sets it as the
    // core's alang and slang before anything is loaded.
    std::string languageList_;
    std::vector<MediaTrack> tracks_;
    bool tracksSettled_ = false;
    // The reader's name for the media's format ("mp4", "hls"), as the core says.
    std::string fileFormat_;

    CommandJournal journal_;
};

}  // namespace desktop
