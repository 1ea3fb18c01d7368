#pragma once

#include "platform/NSNotification.h"
#include "platform/NSObject.h"

#include <memory>

// Receives the application's life-cycle events. All callbacks arrive on the main
// thread, from inside the event loop.
class NSApplicationDelegate {
public:
    // Delivered once, after the event loop has started.
    virtual void applicationDidFinishLaunching(const NSNotification& notification) = 0;
    // Delivered once, whatever starts termination, right before the process ends.
    virtual void applicationWillTerminate(const NSNotification& notification) = 0;

protected:
    ~NSApplicationDelegate() = default;
};

enum class NSApplicationActivationPolicy : int {
    NSApplicationActivationPolicyRegular = 0,
    NSApplicationActivationPolicyAccessory = 1,
    NSApplicationActivationPolicyProhibited = 2,
};

// The one application object of the process: event loop, activation and
// termination. Main thread only.
//
// Termination: terminate() delivers applicationWillTerminate to the delegate
// and then ends the process as soon as control is back in the event loop; it
// returns to its caller. A quit request from outside (the window system, or
// SIGTERM, SIGINT, SIGHUP) takes the same path. The process ends with status 0,
// once any AirPlay receiver still playing has heard its stop (or a moment has
// passed), without tearing the media engines down. A second request while
// terminating is ignored.
class NSApplication final : public NSObject {
public:
    // Returns the process's application object, creating it on first use. When
    // no display can be reached the process ends here, silently, with status 1.
    static std::shared_ptr<NSApplication> sharedApplication();

    // The application does not own its delegate; the caller keeps it alive.
    void setDelegate(NSApplicationDelegate* delegate);
    NSApplicationDelegate* delegate() const;

    bool setActivationPolicy(NSApplicationActivationPolicy policy);
    NSApplicationActivationPolicy activationPolicy() const;

    // Runs the event loop. Delivers applicationDidFinishLaunching once, from
    // inside the loop. Does not return in the normal course: termination ends
    // the process.
    void run();

    // `terminate:` with no sender.
    void terminate();

    // Brings the application's windows in front of every other application's
    // and gives the key window the input focus.
    void activateIgnoringOtherApps(bool flag);

    struct Implementation;
    explicit NSApplication(std::unique_ptr<Implementation> implementation);
    ~NSApplication() override;
    Implementation& implementation() const { return *implementation_; }

private:
    std::unique_ptr<Implementation> implementation_;
};

// The platform's global reference to the shared application object; valid once
// sharedApplication() has been called.
NSApplication& NSApp();
