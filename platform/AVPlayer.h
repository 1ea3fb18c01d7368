#pragma once

#include "platform/CMTime.h"
#include "platform/NSObject.h"
#include "platform/URL.h"

#include <cstddef>
#include <memory>

// Plays the media at one address. Main thread only.
//
// Loading is asynchronous: initWithURL returns at once and the media is fetched
// and opened without blocking the caller. seekToTime and play may follow at
// once, before anything has loaded; they take effect as soon as the media
// allows, in the order given. Failures to load or play are shown by the player
// view and reported to no one.
class AVPlayer final : public NSObject {
public:
    static std::shared_ptr<AVPlayer> initWithURL(const URL& url);

    void setAllowsExternalPlayback(bool allows);
    bool allowsExternalPlayback() const;

    void seekToTime(CMTime time);
    void play();
    // Harmless on a paused player.
    void pause();
    // Only "no item" is ever asked for: leaves the player without media.
    void replaceCurrentItemWithPlayerItem(std::nullptr_t);

    struct Implementation;
    explicit AVPlayer(std::unique_ptr<Implementation> implementation);
    ~AVPlayer() override;
    Implementation& implementation() const { return *implementation_; }

private:
    std::unique_ptr<Implementation> implementation_;
};
