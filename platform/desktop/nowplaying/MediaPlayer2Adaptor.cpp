#include "platform/desktop/nowplaying/MediaPlayer2Adaptor.h"

#include "platform/desktop/nowplaying/NowPlaying.h"

#include <QTimer>
#include <QWindow>

namespace desktop {

MediaPlayer2Adaptor::MediaPlayer2Adaptor(NowPlaying* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

QString MediaPlayer2Adaptor::identity() const
{
    return owner_->identity();
}

QString MediaPlayer2Adaptor::desktopEntry() const
{
    return QString::fromLatin1(NowPlaying::kDesktopEntry);
}

void MediaPlayer2Adaptor::Raise()
{
    if (QWindow* window = owner_->window()) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void MediaPlayer2Adaptor::Quit()
{
    // A close event, as the title bar's button sends: the window's own
    // closing ends the helper. After this call's answer has gone out.
    QTimer::singleShot(0, this, [this] {
        if (QWindow* window = owner_->window()) {
            window->close();
        }
    });
}

}  // namespace desktop
