#pragma once

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/AVPlayer.h"

#include <memory>

// What an AVPlayer is on the desktop, for the views that show and route it.
struct AVPlayer::Implementation {
    std::unique_ptr<desktop::MediaEngine> engine;
    // Declared after the engine it routes, so it goes first.
    std::unique_ptr<desktop::PlayerRouter> router;
};
