#pragma once

#include "app/PlayerWindow.h"
#include "platform/URL.h"

// The last launch stage; it never fails. Creates the player for `address` and
// stores it in owner.player, builds the window and stores it in owner.window,
// shows it in front as the key window, activates the application, then seeks
// to `startPosition` (seconds, never negative) and plays, without waiting for
// the media to load.
void openPlayerWindow(PlayerWindow& owner, const URL& address, double startPosition);
