#include "platform/desktop/engine/MediaEngine.h"

#include "platform/desktop/process/PostOnce.h"
#include "platform/desktop/stream/StreamPolicy.h"
#include "platform/desktop/engine/TrackList.h"
#include "platform/desktop/tracks/TrackChoices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>

namespace desktop {

namespace {

const QEvent::Type kWakeupEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kStartedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the media waits for the view's render context before it plays
// without video (a window that is never shown must not hold up the sound).
constexpr int kVideoOutputGraceMilliseconds = 3000;
// Larger than any video libmpv decodes; a guard for the arithmetic.
constexpr std::int64_t kMaxVideoSide = 1 << 16;

enum ObservedProperty : std::uint64_t {
    kTimePosition = 1,
    kDuration,
    kPause,
    kEndReached,
    kVolume,
    kMute,
    kPausedForCache,
    kVideoOutputParameters,
    kTitle,
    kTrackList,
    kSpeed,
    kFileFormat,
    kDecoding,
};

// Locale-independent, and never negative: a leading minus would make libmpv
// count the start from the end of the media.
std::string formatSeconds(double seconds)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, std::max(seconds, 0.0), std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// For a relative seek, which may go back.
std::string formatSignedSeconds(double seconds)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// Options that keep the engine from reading or running anything beyond the
// one address: no configuration, scripts, resume files, or input bindings.
// How it may fetch is StreamPolicy's. If any of these is refused, the engine
// does not play at all.
constexpr std::pair<const char*, const char*> kRequiredOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    {"osc", "no"},
    {"vo", "libmpv"},
};

// Behaviour and quiet: the last frame stays at the end, nothing drawn over the
// video, no log; failures to set these only cost looks.
constexpr std::pair<const char*, const char*> kPreferredOptions[] = {
    {"msg-level", "all=no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"osd-level", "0"},
    {"osd-bar", "no"},
    {"keep-open", "yes"},
    // A server that takes no ranges gives a stream that cannot seek (see
    // NetworkStreams): the start position and forward seeks are then reached
    // by reading on, and backward ones within what the engine holds, as a
    // person expects, instead of the engine refusing every seek.
    {"force-seekable", "yes"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"force-window", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"cover-art-auto", "no"},
    {"audio-display", "no"},
    // The sound settings list the stream under the helper's name, with its
    // installed icon (PipeWire's output takes the client name for both), and
    // name it after the media, not "<media> - mpv" (the title's default).
    {"audio-client-name", "tormalune-airplay"},
    {"title", "${media-title}"},
    {"ao", "pipewire,pulse,alsa"},
    // Hardware decoding where the machine has VA-API, the frames staying on
    // the GPU and reaching the render context through EGL's dma-buf import.
    // Not "auto-safe": libmpv 0.35 goes on from there to the copy-back
    // methods (vaapi-copy, nvdec-copy, vdpau-copy), which bring every frame
    // back to memory and cost more CPU than software decoding saves. Where
    // VA-API is missing or refuses, libmpv decodes in software from the same
    // first frame; hwdec-current says which it took (noted in the journal).
    {"hwdec", "vaapi"},
    // The voice keeps its pitch at every speed.
    {"audio-pitch-correction", "yes"},
    // Subtitles are chosen by TrackChoices once the tracks are known: the
    // core's own rule turns on any subtitles the media flags as default, in
    // whatever language.
    {"sid", "no"},
};

// A libmpv node map built from strings, alive while the command is sent
// (libmpv copies it).
class CommandNode {
public:
    explicit CommandNode(const std::vector<std::pair<std::string, std::string>>& arguments)
    {
        for (const auto& [key, value] : arguments) {
            keys_.push_back(const_cast<char*>(key.c_str()));
            mpv_node node{};
            node.format = MPV_FORMAT_STRING;
            node.u.string = const_cast<char*>(value.c_str());
            values_.push_back(node);
        }
        list_ = {static_cast<int>(values_.size()), values_.data(), keys_.data()};
        root_.format = MPV_FORMAT_NODE_MAP;
        root_.u.list = &list_;
    }
    mpv_node* get() { return &root_; }

private:
    std::vector<char*> keys_;
    std::vector<mpv_node> values_;
    mpv_node_list list_{};
    mpv_node root_{};
};

}  // namespace

MediaEngine::MediaEngine(std::string address)
    : address_(std::move(address)),
      policy_(std::make_unique<StreamPolicy>(this, [this](MediaFailure failure) { fetchFailed(failure); })),
      languageList_(preference_->languages().engineList().toStdString())
{
    // libmpv refuses to start under a locale whose decimal point is not ".";
    // set here, on the main thread, as setlocale is not thread-safe.
    std::setlocale(LC_NUMERIC, "C");
    starter_ = std::thread([this] {
        startCore();
        QCoreApplication::postEvent(this, new QEvent(kStartedEvent));
    });
}

MediaEngine::~MediaEngine()
{
    shutDown();
}

// On the start thread: touches nothing but the library and the new core.
void MediaEngine::startCore()
{
    const Libmpv* library = Libmpv::load();
    if (library == nullptr) {
        startFailure_ = MediaFailure::LibraryMissing;
        return;
    }
    mpv_handle* handle = library->mpv_create();
    if (handle == nullptr) {
        startFailure_ = MediaFailure::InitializationFailed;
        return;
    }
    bool secure = true;
    for (const auto& [name, value] : kRequiredOptions) {
        secure = secure && library->mpv_set_option_string(handle, name, value) >= 0;
    }
    secure = secure && policy_->applyOptions(*library, handle);
    for (const auto& [name, value] : kPreferredOptions) {
        library->mpv_set_option_string(handle, name, value);
    }
    // The audio the core opens first is then already the one TrackChoices
    // will want, most of the time: no switch as playback starts.
    if (!languageList_.empty()) {
        library->mpv_set_option_string(handle, "alang", languageList_.c_str());
        library->mpv_set_option_string(handle, "slang", languageList_.c_str());
    }
    if (!secure) {
        startFailure_ = MediaFailure::OptionRefused;
        library->mpv_terminate_destroy(handle);
        return;
    }
    if (library->mpv_initialize(handle) < 0) {
        startFailure_ = MediaFailure::InitializationFailed;
        library->mpv_terminate_destroy(handle);
        return;
    }
    // Our stream and hooks before anything loads; without them, nothing may.
    auto hooks = std::make_unique<CoreHooks>(*library, handle, *policy_, outputGate_, preference_);
    if (!policy_->install(*library, handle) || !hooks->policyInstalled()) {
        startFailure_ = MediaFailure::OptionRefused;
        library->mpv_terminate_destroy(handle);  // ends the hook thread
        return;
    }
    outputGated_ = hooks->outputGated();
    hooks_ = std::move(hooks);
    library_ = library;
    handle_ = handle;
}

void MediaEngine::finishStart()
{
    if (starter_.joinable()) {
        starter_.join();
    }
    if (started_) {
        return;
    }
    started_ = true;
    if (handle_ == nullptr) {
        fail(startFailure_ != MediaFailure::None ? startFailure_ : MediaFailure::InitializationFailed);
        return;
    }
    library_->mpv_set_wakeup_callback(
        handle_,
        [](void* context) {
            // On a libmpv thread.
            auto* engine = static_cast<MediaEngine*>(context);
            postOnce(engine, engine->wakeupPosted_, kWakeupEvent);
        },
        this);
    library_->mpv_observe_property(handle_, kTimePosition, "time-pos", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kDuration, "duration", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kEndReached, "eof-reached", MPV_FORMAT_FLAG);
    library_->mpv_observe_property(handle_, kVolume, "volume", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kMute, "mute", MPV_FORMAT_FLAG);
    library_->mpv_observe_property(handle_, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    library_->mpv_observe_property(handle_, kVideoOutputParameters, "video-out-params", MPV_FORMAT_NODE);
    // For the title tag alone: libmpv's media-title falls back to a file
    // name of its own making, and the view has its own for when there is no
    // tag. The whole map, a property the core reports with its metadata
    // updates, so that nothing about it is looked at in between.
    library_->mpv_observe_property(handle_, kTitle, "metadata", MPV_FORMAT_NODE);
    // Changes as a file opens and as tracks are chosen, never with playback.
    library_->mpv_observe_property(handle_, kTrackList, "track-list", MPV_FORMAT_NODE);
    library_->mpv_observe_property(handle_, kSpeed, "speed", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kFileFormat, "file-format", MPV_FORMAT_STRING);
    // Set as the decoder opens: the hardware method in use, or "no".
    library_->mpv_observe_property(handle_, kDecoding, "hwdec-current", MPV_FORMAT_STRING);
    // Warnings and errors only, and only to read why a stream failed: the
    // terminal stays silent whatever is requested here.
    library_->mpv_request_log_messages(handle_, "warn");
    // What was asked for meanwhile: the play state and the sound settings
    // apply from the first frame; a seek becomes the start position. Until
    // the core says otherwise, it is in the state it was just asked for.
    // The core was made paused; heard before this reaches it, it would report
    // that for a moment, and a launch that plays would show "Play".
    paused_ = pausedRequested_;
    setFlag("pause", pausedRequested_,
            [this](int) { library_->mpv_observe_property(handle_, kPause, "pause", MPV_FORMAT_FLAG); });
    setFlag("mute", muted_);
    setVolume(volume_);
    if (speed_ != 1) {
        setSpeed(speed_);
    }
    applyVideoMargins();
    applyBackground();
    if (subtitlePosition_ != 100) {
        applySubtitlePosition();
    }
    if (videoOutput_) {
        // The view answered before the core ran: it has no render context.
        // Without one nothing else will open the gate, and the load would
        // wait at it for good.
        setOutput(*videoOutput_, [this, rendered = *videoOutput_](int) {
            loadWhenReady();
            if (!rendered) {
                outputGate_->open();
            }
        });
    } else {
        loadWhenReady();
    }
    emit started();
    if (!videoOutput_) {
        QTimer::singleShot(kVideoOutputGraceMilliseconds, this, [this] {
            if (!videoOutput_) {
                setVideoOutput(false);
            }
        });
    }
}

void MediaEngine::shutDown()
{
    if (starter_.joinable()) {
        starter_.join();
    }
    // A start still to be finished must not load anything now.
    started_ = true;
    QCoreApplication::removePostedEvents(this, kStartedEvent);
    if (handle_ == nullptr) {
        return;
    }
    emit aboutToShutDown();
    library_->mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    // libmpv cannot cancel an open that waits on the network: ours can.
    policy_->cancelStreams();
    outputGate_->shut();
    // Waits for every client, the hook thread's included, which ends with it.
    library_->mpv_terminate_destroy(handle_);
    handle_ = nullptr;
    hooks_.reset();
    QCoreApplication::removePostedEvents(this, kWakeupEvent);
}

void MediaEngine::setVideoOutput(bool available)
{
    if (videoOutput_ == available) {
        return;
    }
    const bool first = !videoOutput_.has_value();
    videoOutput_ = available;
    if (handle_ == nullptr) {
        return;  // applied when the core has started
    }
    if (first && available) {
        loadWhenReady();
        outputGate_->open();
        return;
    }
    // Without a render context the video is still decoded, in step with the
    // sound, but shown nowhere; once one exists, it is shown there. The media
    // opens (or its video output is made) only once the core has taken it.
    setOutput(available, [this](int) {
        loadWhenReady();
        outputGate_->open();
    });
}

void MediaEngine::setOutput(bool rendered, Completion then)
{
    const char* output = rendered ? "libmpv" : "null";
    const std::uint64_t id = journal_.expect("set vo", output, std::move(then));
    library_->mpv_set_property_async(handle_, id, "vo", MPV_FORMAT_STRING, &output);
}

void MediaEngine::loadWhenReady()
{
    if (started_ && mayOpen() && !loadRequested_) {
        load();
    }
}

void MediaEngine::load()
{
    loadRequested_ = true;
    if (handle_ == nullptr || !mayOpen()) {
        return;  // opened once the core (and, if it must, the view) is ready
    }
    // The start position goes with the load, never as a seek racing it. The
    // load carries it as its own option, so it needs no answer first: the
    // main thread may be held by the window's first frames for a while (on
    // Wayland), and the fetch must not wait on that. It is also set as the
    // core's start option, so that the entries of a playlist start there too:
    // libmpv runs one client's asynchronous requests in the order they were
    // made (one dispatch queue), so that is in place before the load runs.
    std::string start = "none";
    if (pendingStart_) {
        start = formatSeconds(*pendingStart_);
        position_ = std::max(0.0, *pendingStart_);
        pendingStart_.reset();
    }
    loaded_ = false;
    ended_ = false;
    diagnosis_.startOver();
    setWaiting(true, false);
    const char* text = start.c_str();
    const std::uint64_t id = journal_.expect("set start", start);
    library_->mpv_set_property_async(handle_, id, "start", MPV_FORMAT_STRING, &text);
    // The address is one argument of its own, never part of a command string.
    command({{"name", "loadfile"}, {"url", address_}, {"flags", "replace"}, {"options", "start=" + start}}, start,
            [this](int error) {
                if (error < 0) {
                    fail(MediaFailure::LoadFailed);
                }
            });
}

void MediaEngine::seekTo(double seconds, bool exact)
{
    if (!loaded_) {
        // Becomes the start position of the load, or is applied once loaded.
        pendingStart_ = seconds;
        if (!hasFailed()) {
            position_ = std::max(0.0, seconds);
            emit stateChanged();
        }
        return;
    }
    const std::string target = formatSeconds(seconds);
    command({{"name", "seek"}, {"target", target}, {"flags", exact ? "absolute+exact" : "absolute+keyframes"}}, target);
}

void MediaEngine::seekBy(double seconds)
{
    if (!loaded_) {
        seekTo(std::max(0.0, pendingStart_.value_or(position_) + seconds));
        return;
    }
    // The core chains relative seeks from the target of the one before while
    // that is still under way, as its own player's keys do; counted from the
    // position shown, ten quick presses moved three.
    const std::string amount = formatSignedSeconds(seconds);
    command({{"name", "seek"}, {"target", amount}, {"flags", "relative+exact"}}, amount);
}

void MediaEngine::retry()
{
    if (!hasFailed()) {
        return;
    }
    reload(position_, true);
}

void MediaEngine::play()
{
    if (hasFailed()) {
        // Nothing to resume: a file that failed is loaded again, never played
        // on from what is left of it behind the failure.
        retry();
        return;
    }
    pausedRequested_ = false;
    if (handle_ == nullptr) {
        emit stateChanged();
        return;
    }
    if (ended_ && loaded_) {
        // Playing from the end starts over, as people expect of a player: the
        // seek lands first, then playback resumes.
        command({{"name", "seek"}, {"target", "0"}, {"flags", "absolute+exact"}}, "0",
                [this](int) { setFlag("pause", pausedRequested_); });
        return;
    }
    setFlag("pause", false);
}

void MediaEngine::pause()
{
    pausedRequested_ = true;
    if (handle_ != nullptr) {
        setFlag("pause", true);
    } else {
        emit stateChanged();
    }
}

void MediaEngine::stop()
{
    if (handle_ == nullptr) {
        return;
    }
    command({{"name", "stop"}}, {});
    loaded_ = false;
    loadRequested_ = false;
    setWaiting(false, false);
}

void MediaEngine::reload(double startSeconds, bool play)
{
    pendingStart_ = startSeconds;
    pausedRequested_ = !play;
    diagnosis_.clear();
    // Shown from the first moment: where it will start.
    position_ = std::max(0.0, startSeconds);
    emit stateChanged();
    if (handle_ == nullptr) {
        loadRequested_ = false;
        return;  // applied when the core has started
    }
    setFlag("pause", !play);
    load();
}

void MediaEngine::setVolume(double percent)
{
    const double value = std::clamp(percent, 0.0, 100.0);
    if (handle_ == nullptr) {
        volume_ = value;
        return;
    }
    double argument = value;
    const std::uint64_t id = journal_.expect("set volume", formatSeconds(value));
    library_->mpv_set_property_async(handle_, id, "volume", MPV_FORMAT_DOUBLE, &argument);
}

void MediaEngine::setVideoMargins(Margins margins, QSize frame)
{
    if (margins == margins_ && frame == marginsFrame_) {
        return;
    }
    margins_ = margins;
    marginsFrame_ = frame;
    if (handle_ != nullptr) {
        applyVideoMargins();
    }
}

void MediaEngine::applyVideoMargins()
{
    if (marginsFrame_.isEmpty()) {
        return;
    }
    // libmpv takes margins as fractions of the frame and cuts the product to
    // whole pixels; half a pixel more lands each on the pixel meant.
    const auto set = [this](const char* name, int pixels, int size) {
        double ratio = pixels <= 0 ? 0.0 : std::min(1.0, (pixels + 0.5) / size);
        const std::uint64_t id = journal_.expect(std::string("set ") + name, std::to_string(pixels) + "/" + std::to_string(size));
        library_->mpv_set_property_async(handle_, id, name, MPV_FORMAT_DOUBLE, &ratio);
    };
    set("video-margin-ratio-left", margins_.left, marginsFrame_.width());
    set("video-margin-ratio-right", margins_.right, marginsFrame_.width());
    set("video-margin-ratio-top", margins_.top, marginsFrame_.height());
    set("video-margin-ratio-bottom", margins_.bottom, marginsFrame_.height());
}

void MediaEngine::setBackground(QColor colour)
{
    if (colour == requestedBackground_ || !colour.isValid() || colour.alpha() != 255) {
        return;
    }
    requestedBackground_ = colour;
    if (handle_ != nullptr) {
        applyBackground();
    }
}

void MediaEngine::setSubtitleClearance(double fraction)
{
    // Whole percent, rounded up: never a pixel under what covers them.
    const int position = 100 - static_cast<int>(std::ceil(std::clamp(fraction, 0.0, 0.5) * 100));
    if (position == subtitlePosition_) {
        return;
    }
    subtitlePosition_ = position;
    if (handle_ != nullptr) {
        applySubtitlePosition();
    }
}

void MediaEngine::applySubtitlePosition()
{
    std::int64_t position = subtitlePosition_;
    const std::uint64_t id = journal_.expect("set sub-pos", std::to_string(position));
    library_->mpv_set_property_async(handle_, id, "sub-pos", MPV_FORMAT_INT64, &position);
}

void MediaEngine::applyBackground()
{
    if (!requestedBackground_.isValid()) {
        return;
    }
    const QColor colour = requestedBackground_;
    const std::string text = colour.name(QColor::HexRgb).toStdString();
    const auto set = [this, text](const char* name, Completion then) {
        std::string argument = text;
        char* value = argument.data();
        const std::uint64_t id = journal_.expect(std::string("set ") + name, text, std::move(then));
        library_->mpv_set_property_async(handle_, id, name, MPV_FORMAT_STRING, &value);
    };
    const auto confirm = [this, colour](int error) {
        if (error >= 0 && colour == requestedBackground_ && background_ != colour) {
            background_ = colour;
            emit pictureChanged();
        }
    };
    // Later libmpv made "background" a choice of what to draw and moved the
    // colour to "background-color".
    set("background", [set, confirm](int error) {
        if (error >= 0) {
            confirm(error);
        } else {
            set("background-color", confirm);
        }
    });
}

void MediaEngine::readVideoShape(const mpv_node* node)
{
    VideoShape shape;
    if (node != nullptr && node->format == MPV_FORMAT_NODE_MAP) {
        std::map<std::string, std::int64_t> values;
        for (int i = 0; i < node->u.list->num; ++i) {
            if (node->u.list->values[i].format == MPV_FORMAT_INT64) {
                values[node->u.list->keys[i]] = node->u.list->values[i].u.int64;
            }
        }
        const auto size = [&](const char* width, const char* height) {
            const std::int64_t w = values[width], h = values[height];
            const bool usable = w > 0 && h > 0 && w <= kMaxVideoSide && h <= kMaxVideoSide;
            return usable ? QSize(static_cast<int>(w), static_cast<int>(h)) : QSize();
        };
        shape = {size("w", "h"), size("dw", "dh")};
        if (values["rotate"] % 180 == 90) {
            shape = {shape.pixels.transposed(), shape.display.transposed()};
        }
        if (shape.pixels.isEmpty() || shape.display.isEmpty()) {
            shape = {};
        }
    }
    if (shape != videoShape_) {
        videoShape_ = shape;
        emit pictureChanged();
    }
}

void MediaEngine::readTracks(const mpv_node* node)
{
    std::vector<MediaTrack> tracks = TrackList::read(node);
    if (tracks != tracks_) {
        tracks_ = std::move(tracks);
        emit tracksChanged();
    }
    // The hook thread chose them as the file opened (on_preloaded); a core
    // that took no such hook gets them chosen now, after the fact.
    if (!outputGated_ && !tracksSettled_ && !tracks_.empty()) {
        settleTracks();
    }
}

void MediaEngine::settleTracks()
{
    tracksSettled_ = true;
    const TrackChoices choices(tracks_, {});
    const auto [audio, subtitle] = preference_->pick(tracks_);
    if (audio != 0 && audio != choices.selected(MediaTrack::Kind::Audio)) {
        selectTrack(MediaTrack::Kind::Audio, audio);
    }
    if (subtitle != choices.selected(MediaTrack::Kind::Subtitle)) {
        selectTrack(MediaTrack::Kind::Subtitle, subtitle);
    }
}

void MediaEngine::chooseTrack(MediaTrack::Kind kind, int id)
{
    preference_->choose(kind, id);
    if (handle_ == nullptr || !loaded_) {
        return;
    }
    // FFmpeg's HLS and DASH readers start a rendition chosen mid-way at the
    // point they have read up to, which the engine's cache has taken to the
    // end of a short stream: the sound stopped, the subtitles never came. A
    // seek to where playback is reads an audio rendition from there; a
    // subtitle rendition (WebVTT, read whole as it opens) comes only with
    // an open that chooses it, so the media is opened again where it is.
    const bool readsRenditions = fileFormat_ == "hls" || fileFormat_ == "dash";
    if (readsRenditions && kind == MediaTrack::Kind::Subtitle && id > 0) {
        reload(position_, !pausedRequested_);
        return;
    }
    selectTrack(kind, std::max(id, 0), [this, readsRenditions](int error) {
        if (error >= 0 && readsRenditions && loaded_) {
            seekTo(position_, true);
        }
    });
}

void MediaEngine::selectTrack(MediaTrack::Kind kind, int id, Completion then)
{
    const char* name = kind == MediaTrack::Kind::Audio ? "aid" : "sid";
    const std::string value = id > 0 ? std::to_string(id) : "no";
    const char* text = value.c_str();
    const std::uint64_t id_ = journal_.expect(std::string("set ") + name, value, std::move(then));
    library_->mpv_set_property_async(handle_, id_, name, MPV_FORMAT_STRING, &text);
}

void MediaEngine::setSpeed(double speed)
{
    const double value = std::clamp(speed, 0.25, 4.0);
    if (handle_ == nullptr) {
        speed_ = value;
        return;
    }
    double argument = value;
    const std::uint64_t id = journal_.expect("set speed", formatSeconds(value));
    library_->mpv_set_property_async(handle_, id, "speed", MPV_FORMAT_DOUBLE, &argument);
}

void MediaEngine::setMuted(bool muted)
{
    if (handle_ == nullptr) {
        muted_ = muted;
        return;
    }
    setFlag("mute", muted);
}

bool MediaEngine::isWaiting() const
{
    return !hasFailed() && (opening_ || seeking_ || buffering_);
}

void MediaEngine::setWaiting(bool opening, bool seeking)
{
    if (opening_ != opening || seeking_ != seeking) {
        opening_ = opening;
        seeking_ = seeking;
        emit stateChanged();
    }
}

bool MediaEngine::event(QEvent* event)
{
    if (event->type() == kStartedEvent) {
        finishStart();
        return true;
    }
    if (event->type() == kWakeupEvent) {
        wakeupPosted_ = false;
        drainEvents();
        return true;
    }
    return QObject::event(event);
}

void MediaEngine::drainEvents()
{
    bool changed = false;
    while (handle_ != nullptr) {
        mpv_event* event = library_->mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        switch (event->event_id) {
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_GET_PROPERTY_REPLY:
            journal_.answered(event->reply_userdata, event->error);
            break;
        case MPV_EVENT_LOG_MESSAGE:
            handleLogMessage(*static_cast<mpv_event_log_message*>(event->data));
            break;
        case MPV_EVENT_START_FILE:
            tracksSettled_ = false;
            break;
        case MPV_EVENT_FILE_LOADED:
            loaded_ = true;
            changed = true;
            if (paused_ != pausedRequested_) {
                // The file before may have paused the core as it ended (it
                // keeps its last frame), after this load asked to play.
                setFlag("pause", pausedRequested_);
            }
            if (pendingStart_ && handle_ != nullptr) {
                // A seek asked for after the load had gone out: chained after it.
                const double start = *pendingStart_;
                pendingStart_.reset();
                seekTo(start);
            }
            break;
        case MPV_EVENT_SEEK:
            setWaiting(opening_, true);
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (loaded_) {
                setWaiting(false, false);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                if (diagnosis_.endedWithError(end->error, loaded_)) {
                    failureChanged();
                }
            } else if (end->reason == MPV_END_FILE_REASON_EOF &&
                       diagnosis_.brokeOffBeforeTheEnd(position_, duration_)) {
                // The stream broke off and the engine took it for the end.
                fail(MediaFailure::ConnectionLost);
            }
            loaded_ = false;
            setWaiting(false, false);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            const bool present = property->format != MPV_FORMAT_NONE && property->data != nullptr;
            const auto flag = [&] { return present && *static_cast<int*>(property->data) != 0; };
            switch (event->reply_userdata) {
            case kTimePosition:
                // While a load is opening, the position shown is where it will start.
                if (present) {
                    position_ = *static_cast<double*>(property->data);
                }
                break;
            case kDuration:
                duration_ = present ? std::optional<double>(*static_cast<double*>(property->data)) : std::nullopt;
                break;
            case kPause:
                paused_ = flag();
                break;
            case kEndReached:
                ended_ = flag();
                if (ended_ && diagnosis_.brokeOffBeforeTheEnd(position_, duration_)) {
                    // The stream broke off and the engine, keeping the last
                    // frame, took it for the end.
                    fail(MediaFailure::ConnectionLost);
                }
                break;
            case kVolume:
                volume_ = present ? *static_cast<double*>(property->data) : volume_;
                break;
            case kMute:
                muted_ = flag();
                break;
            case kPausedForCache:
                buffering_ = flag();
                break;
            case kTitle:
                // Kept while the media is unloaded (a receiver plays it): it
                // is the same media, and only ever this one.
                if (present && property->format == MPV_FORMAT_NODE) {
                    readTitle(*static_cast<const mpv_node*>(property->data));
                }
                break;
            case kTrackList:
                readTracks(present && property->format == MPV_FORMAT_NODE
                               ? static_cast<const mpv_node*>(property->data)
                               : nullptr);
                break;
            case kSpeed:
                speed_ = present ? *static_cast<double*>(property->data) : speed_;
                break;
            case kFileFormat:
                fileFormat_ = present && property->format == MPV_FORMAT_STRING
                                  ? *static_cast<const char* const*>(property->data)
                                  : "";
                break;
            case kDecoding:
                if (present && property->format == MPV_FORMAT_STRING) {
                    journal_.noted("hwdec-current", *static_cast<const char* const*>(property->data));
                }
                break;
            case kVideoOutputParameters:
                readVideoShape(present && property->format == MPV_FORMAT_NODE
                                   ? static_cast<const mpv_node*>(property->data)
                                   : nullptr);
                break;
            default:
                break;
            }
            changed = true;
            break;
        }
        default:
            break;
        }
    }
    if (changed) {
        emit stateChanged();
    }
}

void MediaEngine::readTitle(const mpv_node& metadata)
{
    if (metadata.format != MPV_FORMAT_NODE_MAP || metadata.u.list == nullptr) {
        return;
    }
    const mpv_node_list& map = *metadata.u.list;
    for (int index = 0; index < map.num; ++index) {
        const mpv_node& value = map.values[index];
        // FFmpeg's key is "title"; some containers spell it "TITLE".
        if (map.keys[index] != nullptr && qstricmp(map.keys[index], "title") == 0 &&
            value.format == MPV_FORMAT_STRING && value.u.string != nullptr && *value.u.string != '\0') {
            title_ = QString::fromUtf8(value.u.string);
            return;
        }
    }
}

void MediaEngine::handleLogMessage(const mpv_event_log_message& message)
{
    noteCause(FailureDiagnosis::causeInLog(message.text != nullptr ? message.text : ""));
}

void MediaEngine::noteCause(MediaFailure cause)
{
    if (diagnosis_.noteCause(cause)) {
        emit failed();
        emit stateChanged();
    }
}

void MediaEngine::fetchFailed(MediaFailure failure)
{
    if (failure != MediaFailure::NotSecure) {
        noteCause(failure);
        return;
    }
    // A fetch broke the https rule (a redirect off https, say) while the
    // media loaded or played: playback ends there, whatever FFmpeg would have
    // made of the parts it did get.
    if (handle_ != nullptr && loadRequested_) {
        command({{"name", "stop"}}, {});
        loaded_ = false;
        loadRequested_ = false;
    }
    if (diagnosis_.refusedAsNotSecure()) {
        failureChanged();
    }
}

void MediaEngine::command(std::vector<std::pair<std::string, std::string>> namedArguments, std::string journalArgument,
                          Completion then)
{
    if (handle_ == nullptr) {
        return;
    }
    CommandNode node(namedArguments);
    const std::uint64_t id = journal_.expect(namedArguments.front().second, std::move(journalArgument), std::move(then));
    if (library_->mpv_command_node_async(handle_, id, node.get()) < 0) {
        // Not even queued: answered at once, as libmpv would have.
        journal_.answered(id, -1);
    }
}

void MediaEngine::setFlag(const char* name, bool value, Completion then)
{
    int flag = value ? 1 : 0;
    const std::uint64_t id = journal_.expect(std::string("set ") + name, value ? "yes" : "no", std::move(then));
    library_->mpv_set_property_async(handle_, id, name, MPV_FORMAT_FLAG, &flag);
}

void MediaEngine::fail(MediaFailure failure)
{
    if (diagnosis_.fail(failure)) {
        failureChanged();
    }
}

void MediaEngine::failureChanged()
{
    setWaiting(false, false);
    emit failed();
    emit stateChanged();
}

}  // namespace desktop
