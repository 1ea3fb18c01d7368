/*
 * Builds a player from an address and passes its controls on. initWithURL() makes the media engine
 * and a router over it; from then on playing, pausing, seeking and stopping go to the router, and
 * nothing here calls the engine directly.
 */
#include "platform/desktop/appkit/AVPlayerImplementation.h"

#include "platform/desktop/appkit/NSApplicationImplementation.h"
#include "platform/desktop/routing/AirPlayDirectory.h"
#include "platform/desktop/airplay/session/AirPlaySession.h"
#include "platform/desktop/airplay/credentials/KnownPairings.h"

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

AVPlayer::AVPlayer(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}

// Defined here, where Implementation is a complete type, as unique_ptr needs to delete it.
AVPlayer::~AVPlayer() = default;

std::shared_ptr<AVPlayer> AVPlayer::initWithURL(const URL& url)
{
    auto implementation = std::make_unique<Implementation>();
    implementation->engine = std::make_unique<MediaEngine>(url.absoluteString());
    // NSApp() dereferences the shared application, so NSApplication::sharedApplication() must have
    // run before the first player is made.
    implementation->router = std::make_unique<PlayerRouter>(
        *implementation->engine, AirPlayDirectory::shared(), NSApp().implementation().retiredSessions,
        [](const airplay::SessionRequest& request) -> std::unique_ptr<airplay::ReceiverSession> {
            return airplay::AirPlaySession::create(request, airplay::KnownPairings::shared());
        });
    return std::make_shared<AVPlayer>(std::move(implementation));
}

void AVPlayer::setAllowsExternalPlayback(bool allows)
{
    implementation_->router->setAllowsExternalPlayback(allows);
}

bool AVPlayer::allowsExternalPlayback() const
{
    return implementation_->router->allowsExternalPlayback();
}

void AVPlayer::seekToTime(CMTime time)
{
    implementation_->router->seekTo(CMTimeGetSeconds(time));
}

void AVPlayer::play()
{
    implementation_->router->play();
}

void AVPlayer::pause()
{
    implementation_->router->pause();
}

void AVPlayer::replaceCurrentItemWithPlayerItem(std::nullptr_t)
{
    // The parameter can only be null, so replacing the item means stopping; engine and router stay
    // in place.
    implementation_->router->stop();
}
