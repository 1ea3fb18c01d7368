#pragma once

#include "platform/AVPlayer.h"
#include "platform/NSApplication.h"
#include "platform/NSObject.h"
#include "platform/NSWindow.h"

#include <memory>

// The application's delegate and the player window's delegate. It runs the
// launch sequence and owns, from the launch to the end of the process, the
// player and the window that the launch creates.
class PlayerWindow final : public NSObject, public NSApplicationDelegate, public NSWindowDelegate {
public:
    // Reads and checks the request, then opens the window and plays; on the
    // first rejection asks the application to terminate, silently.
    void applicationDidFinishLaunching(const NSNotification& notification) override;
    // Pauses, then asks the application to terminate.
    void windowWillClose(const NSNotification& notification) override;
    // Pauses the player, if there is one, and detaches its media.
    void applicationWillTerminate(const NSNotification& notification) override;

    PlayerWindow() = default;
    ~PlayerWindow() override;

    // Set once each by the launch, the player first; never cleared.
    std::shared_ptr<NSWindow> window;
    std::shared_ptr<AVPlayer> player;

private:
    // The single exit of every rejection.
    static void rejectLaunch();
};
