/*
 * Answers the desktop's reads from NowPlaying's state and passes its commands on to the
 * PlayerViewModel. The commands do nothing when there is no model. Times cross here between the
 * bus's microseconds and the model's seconds, and volume between the bus's 0 to 1 and the model's
 * 0 to 100.
 */
#include "platform/desktop/nowplaying/MediaPlayer2PlayerAdaptor.h"

#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/nowplaying/NowPlaying.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

namespace desktop {

MediaPlayer2PlayerAdaptor::MediaPlayer2PlayerAdaptor(NowPlaying* owner) : QDBusAbstractAdaptor(owner), owner_(owner)
{
}

QString MediaPlayer2PlayerAdaptor::playbackStatus() const
{
    return owner_->state().statusName();
}

QVariantMap MediaPlayer2PlayerAdaptor::metadata() const
{
    return owner_->state().metadata();
}

double MediaPlayer2PlayerAdaptor::volume() const
{
    return owner_->state().volume;
}

void MediaPlayer2PlayerAdaptor::setVolume(double volume)
{
    if (PlayerViewModel* model = owner_->model()) {
        // Clamped before scaling: 0.5 sets 50, and 1.5 sets 100.
        model->setVolume(std::clamp(volume, 0.0, 1.0) * 100);
    }
}

qlonglong MediaPlayer2PlayerAdaptor::position() const
{
    return owner_->positionMicroseconds();
}

bool MediaPlayer2PlayerAdaptor::canPlay() const
{
    return owner_->state().canPlay;
}

bool MediaPlayer2PlayerAdaptor::canPause() const
{
    return owner_->state().canPause;
}

bool MediaPlayer2PlayerAdaptor::canSeek() const
{
    return owner_->state().canSeek;
}

void MediaPlayer2PlayerAdaptor::Play()
{
    if (PlayerViewModel* model = owner_->model()) {
        model->play();
    }
}

void MediaPlayer2PlayerAdaptor::Pause()
{
    if (PlayerViewModel* model = owner_->model()) {
        model->pause();
    }
}

void MediaPlayer2PlayerAdaptor::PlayPause()
{
    if (PlayerViewModel* model = owner_->model()) {
        model->togglePlayPause();
    }
}

void MediaPlayer2PlayerAdaptor::Stop()
{
    if (PlayerViewModel* model = owner_->model()) {
        model->stop();
    }
}

// The offset is relative and may be negative. At 10 s, an offset of -15000000 aims at -5 s and is
// clamped to 0; one that passes the end is clamped to the duration.
void MediaPlayer2PlayerAdaptor::Seek(qlonglong offset)
{
    PlayerViewModel* model = owner_->model();
    if (model == nullptr || !canSeek()) {
        return;
    }
    // From where it is now, not from a seek still under way: the desktop
    // counts from the position it read.
    const double target = std::clamp(model->position() + double(offset) / 1e6, 0.0, model->duration());
    model->seekTo(target, true);
}

// Unlike Seek, the position is absolute and is not clamped: 90000000 seeks to 90 s if the media is
// at least that long.
void MediaPlayer2PlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    PlayerViewModel* model = owner_->model();
    // A position for another track, or outside this one, is ignored.
    if (model == nullptr || !canSeek() || trackId.path() != QString::fromLatin1(NowPlayingState::kTrackId) ||
        position < 0 || position > NowPlayingState::microseconds(model->duration())) {
        return;
    }
    model->seekTo(double(position) / 1e6, true);
}

void MediaPlayer2PlayerAdaptor::OpenUri(const QString&, const QDBusMessage& message)
{
    // Tells QtDBus not to send its own empty reply when the slot returns, so that the error below
    // is the call's one answer.
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("This player plays the one video it was opened with.")));
}

}  // namespace desktop
