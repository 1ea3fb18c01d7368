#include "MediaEngine.h"

#include "PostOnce.h"
#include "StreamPolicy.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <vector>

namespace {

const QEvent::Type kWakeupEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kStartedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

enum ObservedProperty : std::uint64_t {
    kTimePosition = 1,
    kDuration,
    kPause,
    kEndReached,
    kVolume,
    kMute,
};

std::vector<MediaEngine*>& liveEngines()
{
    static std::vector<MediaEngine*> engines;
    return engines;
}

// Locale-independent, and never negative: a leading minus would make libmpv
// count the start from the end of the media.
std::string formatSeconds(double seconds)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, std::max(seconds, 0.0), std::chars_format::fixed, 6);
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
    {"idle", "yes"},
    {"pause", "yes"},
    {"force-window", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"cover-art-auto", "no"},
    {"audio-display", "no"},
    {"audio-client-name", "tormalune-airplay"},
    {"ao", "pipewire,pulse,alsa"},
    {"gpu-hwdec-interop", "no"},
};

}  // namespace

MediaEngine::MediaEngine(std::string address)
    : address_(std::move(address)), policy_(std::make_unique<StreamPolicy>(this, [this] { refuse(); }))
{
    liveEngines().push_back(this);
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
    auto& engines = liveEngines();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
}

// On the worker thread: touches nothing but the library and the new core.
void MediaEngine::startCore()
{
    const Libmpv* library = Libmpv::load();
    if (library == nullptr) {
        return;
    }
    mpv_handle* handle = library->mpv_create();
    if (handle == nullptr) {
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
    if (!secure || library->mpv_initialize(handle) < 0 || !policy_->install(*library, handle)) {
        library->mpv_terminate_destroy(handle);
        return;
    }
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
        fail();
        return;
    }
    library_->mpv_observe_property(handle_, kTimePosition, "time-pos", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kDuration, "duration", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kPause, "pause", MPV_FORMAT_FLAG);
    library_->mpv_observe_property(handle_, kEndReached, "eof-reached", MPV_FORMAT_FLAG);
    library_->mpv_observe_property(handle_, kVolume, "volume", MPV_FORMAT_DOUBLE);
    library_->mpv_observe_property(handle_, kMute, "mute", MPV_FORMAT_FLAG);
    library_->mpv_set_wakeup_callback(
        handle_,
        [](void* context) {
            // On a libmpv thread.
            auto* engine = static_cast<MediaEngine*>(context);
            postOnce(engine, engine->wakeupPosted_, kWakeupEvent);
        },
        this);
    // What was asked for meanwhile: a seek becomes the start position, the
    // play state and the sound settings apply from the first frame.
    setFlag("pause", pausedRequested_);
    setFlag("mute", muted_);
    setVolume(volume_);
    emit started();
    load();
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
    policy_->cancelStreams();
    library_->mpv_terminate_destroy(handle_);
    handle_ = nullptr;
    // Its streams are closed now.
    policy_.reset();
    QCoreApplication::removePostedEvents(this, kWakeupEvent);
}

void MediaEngine::shutDownAll()
{
    for (MediaEngine* engine : liveEngines()) {
        engine->shutDown();
    }
}

void MediaEngine::load()
{
    if (handle_ == nullptr) {
        return;
    }
    if (pendingStart_) {
        library_->mpv_set_option_string(handle_, "start", formatSeconds(*pendingStart_).c_str());
        pendingStart_.reset();
    }
    // The address is one argument of its own, never part of a command string.
    command({"loadfile", address_.c_str(), "replace"});
}

void MediaEngine::seekTo(double seconds, bool exact)
{
    if (!loaded_) {
        // Becomes the start position of the load, or is applied once loaded.
        pendingStart_ = seconds;
        return;
    }
    const std::string target = formatSeconds(seconds);
    command({"seek", target.c_str(), exact ? "absolute+exact" : "absolute+keyframes"});
}

void MediaEngine::play()
{
    pausedRequested_ = false;
    if (handle_ == nullptr) {
        return;
    }
    if (ended_ && loaded_) {
        // Playing from the end starts over, as people expect of a player.
        command({"seek", "0", "absolute+exact"});
    }
    setFlag("pause", false);
}

void MediaEngine::pause()
{
    pausedRequested_ = true;
    if (handle_ != nullptr) {
        setFlag("pause", true);
    }
}

void MediaEngine::stop()
{
    if (handle_ == nullptr) {
        return;
    }
    command({"stop"});
    loaded_ = false;
}

void MediaEngine::reload(double startSeconds, bool play)
{
    pendingStart_ = startSeconds;
    pausedRequested_ = !play;
    if (handle_ == nullptr) {
        return;  // applied when the core has started
    }
    failed_ = false;
    setFlag("pause", !play);
    load();
}

void MediaEngine::setVolume(double percent)
{
    double value = std::clamp(percent, 0.0, 100.0);
    if (handle_ == nullptr) {
        volume_ = value;
        return;
    }
    library_->mpv_set_property_async(handle_, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MediaEngine::setMuted(bool muted)
{
    if (handle_ == nullptr) {
        muted_ = muted;
        return;
    }
    setFlag("mute", muted);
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
        case MPV_EVENT_FILE_LOADED:
            loaded_ = true;
            failed_ = false;
            if (pendingStart_) {
                const double start = *pendingStart_;
                pendingStart_.reset();
                seekTo(start);
            }
            break;
        case MPV_EVENT_HOOK:
            policy_->handleHook(*library_, handle_, *static_cast<mpv_event_hook*>(event->data));
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                fail();
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<mpv_event_property*>(event->data);
            const bool present = property->format != MPV_FORMAT_NONE && property->data != nullptr;
            switch (event->reply_userdata) {
            case kTimePosition:
                position_ = present ? *static_cast<double*>(property->data) : 0;
                break;
            case kDuration:
                duration_ = present ? std::optional<double>(*static_cast<double*>(property->data)) : std::nullopt;
                break;
            case kPause:
                paused_ = present && *static_cast<int*>(property->data) != 0;
                break;
            case kEndReached:
                ended_ = present && *static_cast<int*>(property->data) != 0;
                break;
            case kVolume:
                volume_ = present ? *static_cast<double*>(property->data) : volume_;
                break;
            case kMute:
                muted_ = present && *static_cast<int*>(property->data) != 0;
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

void MediaEngine::command(std::initializer_list<const char*> arguments)
{
    std::vector<const char*> argv(arguments);
    argv.push_back(nullptr);
    library_->mpv_command_async(handle_, 0, argv.data());
}

void MediaEngine::setFlag(const char* name, bool value)
{
    int flag = value ? 1 : 0;
    library_->mpv_set_property_async(handle_, 0, name, MPV_FORMAT_FLAG, &flag);
}

// A fetch broke the rule (a redirect off https, say) while the media
// loaded or played: playback ends there, with the failure shown.
void MediaEngine::refuse()
{
    if (handle_ != nullptr) {
        command({"stop"});
        loaded_ = false;
    }
    fail();
}

void MediaEngine::fail()
{
    if (!failed_) {
        failed_ = true;
        emit failed();
    }
}
