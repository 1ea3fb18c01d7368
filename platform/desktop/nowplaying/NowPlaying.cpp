/*
 * Publishes the player on the session bus and tells the desktop when its state changes. Two
 * adaptors answer incoming calls, while the model's signals drive the outgoing ones: a playback
 * change starts a timer, whose timeout compares a fresh state with the last one told and sends the
 * differences. A seek is announced directly. registered_ guards all of this, from the
 * constructor's registration until leave().
 */
#include "platform/desktop/nowplaying/NowPlaying.h"

#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/nowplaying/MediaPlayer2Adaptor.h"
#include "platform/desktop/nowplaying/MediaPlayer2PlayerAdaptor.h"
#include "platform/desktop/process/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QWindow>

namespace desktop {

namespace {

constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Builds a call to the bus daemon itself, which hands out and takes back names; the caller sends
// it.
QDBusMessage busCall(const char* method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    message.setArguments(arguments);
    return message;
}

}  // namespace

// Gives null without a model, without a usable bus, or when the object path could not be
// registered, so a caller that gets an object has one that is exported. The reachability check
// comes first because sessionBus() connects on first use.
std::unique_ptr<NowPlaying> NowPlaying::onSessionBus(PlayerViewModel* model, QWindow* window)
{
    if (model == nullptr || !sessionBusReachable() || !QDBusConnection::sessionBus().isConnected()) {
        return nullptr;
    }
    std::unique_ptr<NowPlaying> nowPlaying(new NowPlaying(model, window));
    if (!nowPlaying->registered_) {
        return nullptr;
    }
    return nowPlaying;
}

NowPlaying::NowPlaying(PlayerViewModel* model, QWindow* window)
    : model_(model), window_(window), identity_(window != nullptr ? window->title() : QString())
{
    // Both adaptors are children of this object, so Qt deletes them with it. They have to exist
    // before registerObject, which exports the adaptors it finds.
    root_ = new MediaPlayer2Adaptor(this);
    player_ = new MediaPlayer2PlayerAdaptor(this);
    // The baseline for the first comparison in tellChanges(); without it, the first signal would
    // be measured against an empty state.
    told_ = state();
    // One PropertiesChanged for whatever changed in one turn of the event loop.
    tellTimer_.setSingleShot(true);
    tellTimer_.setInterval(0);
    connect(&tellTimer_, &QTimer::timeout, this, &NowPlaying::tellChanges);
    connect(model, &PlayerViewModel::playbackChanged, this, &NowPlaying::playbackChanged);
    connect(model, &PlayerViewModel::seeked, this, [this] {
        // Nothing is emitted before the object is registered or after leave().
        if (registered_) {
            emit player_->Seeked(positionMicroseconds());
        }
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object first, then the name: whoever sees the name finds the player.
    // Registering is local to the connection; asking for the name is not, so
    // its answer is not waited for.
    registered_ = bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors);
    if (registered_) {
        // DBUS_NAME_FLAG_DO_NOT_QUEUE: the name carries our process id, and
        // no one else's place in a queue is ours to wait for.
        bus.send(busCall("RequestName", {busName(), QVariant::fromValue(4U)}));
    }
}

NowPlaying::~NowPlaying()
{
    leave();
}

// Can be called more than once: the first call clears registered_, and later ones, the
// destructor's included, return at once.
void NowPlaying::leave()
{
    if (!registered_) {
        return;
    }
    registered_ = false;
    tellTimer_.stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The reverse of the constructor's order: the name is given up before the object goes, so the
    // name does not lead to a missing object.
    bus.send(busCall("ReleaseName", {busName()}));
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

QString NowPlaying::busName()
{
    return QString::fromLatin1(kBusNamePrefix) + QString::number(QCoreApplication::applicationPid());
}

NowPlayingState NowPlaying::state() const
{
    if (model_ == nullptr) {
        return NowPlayingState::of({});
    }
    PlaybackState playback;
    playback.position = model_->position();
    // Without a known duration the field keeps its default, rather than taking a number from the
    // model that means nothing yet.
    if (model_->hasDuration()) {
        playback.duration = model_->duration();
    }
    playback.paused = model_->paused();
    playback.ended = model_->ended();
    playback.volume = model_->volume();
    return NowPlayingState::of({playback, model_->failed(), model_->remote(), model_->stopped(), model_->title()});
}

std::int64_t NowPlaying::positionMicroseconds() const
{
    return NowPlayingState::microseconds(model_ != nullptr ? model_->position() : 0);
}

QWindow* NowPlaying::window() const
{
    return window_;
}

void NowPlaying::playbackChanged()
{
    // A timer already running is left alone; further changes in the same turn are picked up when
    // it fires, as the state is read only then.
    if (registered_ && !tellTimer_.isActive()) {
        tellTimer_.start();
    }
}

// Compares field by field, so a change that was undone within the same turn sends nothing.
// Position is not compared: it moves all the time, and MPRIS clients read it or hear of jumps
// through Seeked.
void NowPlaying::tellChanges()
{
    if (!registered_) {
        return;
    }
    const NowPlayingState now = state();
    QVariantMap changed;
    if (now.status != told_.status) {
        changed.insert(QStringLiteral("PlaybackStatus"), now.statusName());
    }
    // Title and length travel in one map, so a change to either sends the whole of it.
    if (now.title != told_.title || now.lengthMicroseconds != told_.lengthMicroseconds) {
        changed.insert(QStringLiteral("Metadata"), now.metadata());
    }
    if (now.volume != told_.volume) {
        changed.insert(QStringLiteral("Volume"), now.volume);
    }
    if (now.canPlay != told_.canPlay) {
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    }
    if (now.canPause != told_.canPause) {
        changed.insert(QStringLiteral("CanPause"), now.canPause);
    }
    if (now.canSeek != told_.canSeek) {
        changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    }
    told_ = now;
    if (changed.isEmpty()) {
        return;
    }
    // Made by hand because QtDBus does not send PropertiesChanged for an adaptor's properties by
    // itself.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values, and the names of properties changed without
    // a value. The last is empty, since each change carries its value.
    signal.setArguments({QString::fromLatin1(kPlayerInterface), changed, QStringList()});
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace desktop
