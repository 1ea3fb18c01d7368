#pragma once

#include "MediaEngine.h"
#include "platform/AVPlayer.h"

#include <memory>

// What an AVPlayer is on the desktop, for the views that show and route it.
struct AVPlayer::Implementation {
    std::unique_ptr<MediaEngine> engine;
    bool allowsExternalPlayback = false;
};
