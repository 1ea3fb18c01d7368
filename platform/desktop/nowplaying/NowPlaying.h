#pragma once

#include "platform/desktop/controls/PlayerViewModel.h"
#include "platform/desktop/nowplaying/NowPlayingState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QWindow;

namespace desktop {

class MediaPlayer2Adaptor;
class MediaPlayer2PlayerAdaptor;

// The window's player on the desktop's session bus as an MPRIS player, so
// that the desktop's Now Playing (its panel, lock screen, media keys it
// grabs itself, playerctl) shows and controls it: the root interface
// (MediaPlayer2Adaptor) and the Player interface (MediaPlayer2PlayerAdaptor)
// on this object at /org/mpris/MediaPlayer2, under a name of its own per
// process (kBusNamePrefix and the process id).
//
// It follows the player view's model, so it acts on whichever route plays
// (here or a receiver) and its controls are the view's own. What changed is
// told once per turn of the event loop (PropertiesChanged), from the model's
// playbackChanged, which a new position alone never sends: nothing is done
// per video frame. The position is read when asked; jumps are told (Seeked).
//
// Adaptors (QDBusAbstractAdaptor), not a virtual object: QtDBus then answers
// introspection, Properties.Get, GetAll and Set and checks every argument's
// type from the adaptors' declarations; a virtual object would redo all of
// it by hand. Only PropertiesChanged is ours: QtDBus does not send it.
//
// Never on a bus that is not there (see process/SessionBus) and never
// waiting for the bus: the name is asked for and given back asynchronously.
// Main thread only.
class NowPlaying final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kBusNamePrefix = "org.mpris.MediaPlayer2.tormalune_airplay.instance";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kDesktopEntry = "tormalune-airplay";

    // On the session bus, or null when there is none to be on.
    static std::unique_ptr<NowPlaying> onSessionBus(PlayerViewModel* model, QWindow* window);
    ~NowPlaying() override;

    // Leaves the bus: the object goes and the name is given back. Then it
    // stays quiet.
    void leave();

    static QString busName();

    // For the adaptors.
    NowPlayingState state() const;
    std::int64_t positionMicroseconds() const;
    PlayerViewModel* model() const { return model_; }
    QWindow* window() const;
    // What the desktop calls the player: the window's title.
    QString identity() const { return identity_; }

private:
    NowPlaying(PlayerViewModel* model, QWindow* window);
    void playbackChanged();
    void tellChanges();

    QPointer<PlayerViewModel> model_;
    QPointer<QWindow> window_;
    QString identity_;
    MediaPlayer2Adaptor* root_ = nullptr;
    MediaPlayer2PlayerAdaptor* player_ = nullptr;
    bool registered_ = false;
    NowPlayingState told_;
    QTimer tellTimer_;
};

}  // namespace desktop
