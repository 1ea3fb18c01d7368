/*
 * Passes a player's calls on to the MediaEngine it owns. The external playback flag is merely
 * stored here, for the code that shares Implementation.
 */
#include "PlayerImplementation.h"

AVPlayer::AVPlayer(std::unique_ptr<Implementation> implementation) : implementation_(std::move(implementation)) {}

AVPlayer::~AVPlayer() = default;

// Creating the engine already starts its core on a worker thread; calls made before it is ready
// are remembered there.
std::shared_ptr<AVPlayer> AVPlayer::initWithURL(const URL& url)
{
    auto implementation = std::make_unique<Implementation>();
    implementation->engine = std::make_unique<MediaEngine>(url.absoluteString());
    return std::make_shared<AVPlayer>(std::move(implementation));
}

void AVPlayer::setAllowsExternalPlayback(bool allows)
{
    implementation_->allowsExternalPlayback = allows;
}

bool AVPlayer::allowsExternalPlayback() const
{
    return implementation_->allowsExternalPlayback;
}

void AVPlayer::seekToTime(CMTime time)
{
    implementation_->engine->seekTo(CMTimeGetSeconds(time));
}

void AVPlayer::play()
{
    implementation_->engine->play();
}

void AVPlayer::pause()
{
    implementation_->engine->pause();
}

// The parameter type admits nothing but nullptr, so this can clear the item but not swap it.
void AVPlayer::replaceCurrentItemWithPlayerItem(std::nullptr_t)
{
    implementation_->engine->stop();
}
