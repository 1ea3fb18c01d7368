/*
 * Turns a launch into a playing window or a quit: the request is read, then its target checked,
 * and only a checked address and start position reach openPlayerWindow.
 */
#include "app/PlayerWindow.h"

#include "request/PlaybackTarget.h"
#include "request/Request.h"
#include "window/OpenPlayerWindow.h"

void PlayerWindow::applicationDidFinishLaunching(const NSNotification&)
{
    const auto request = readRequest();
    if (!request) {
        return rejectLaunch();
    }
    const auto target = checkPlaybackTarget(*request);
    if (!target) {
        return rejectLaunch();
    }
    openPlayerWindow(*this, target->address, target->startPosition);
}

void PlayerWindow::rejectLaunch()
{
    NSApp().terminate();
}

void PlayerWindow::windowWillClose(const NSNotification&)
{
    player->pause();
    NSApp().terminate();
}

void PlayerWindow::applicationWillTerminate(const NSNotification&)
{
    // A launch rejected before openPlayerWindow runs leaves the player null, and termination can
    // still arrive here.
    if (!player) {
        return;
    }
    player->pause();
    player->replaceCurrentItemWithPlayerItem(nullptr);
}

PlayerWindow::~PlayerWindow()
{
    // The window goes before the player it shows.
    window.reset();
    player.reset();
}
