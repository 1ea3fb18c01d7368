/*
 * Starts the application with a PlayerWindow as its delegate, then hands control to run().
 */
#include "app/PlayerWindow.h"

#include "platform/NSApplication.h"

#include <memory>

// Held to the end of the process.
std::shared_ptr<NSApplication> application;
std::shared_ptr<PlayerWindow> delegate;

int main()
{
    application = NSApplication::sharedApplication();
    delegate = std::make_shared<PlayerWindow>();
    // Set before run(), and as a raw pointer: the global keeps the delegate alive.
    application->setDelegate(delegate.get());
    application->setActivationPolicy(NSApplicationActivationPolicy::NSApplicationActivationPolicyRegular);
    application->run();
    return 0;
}
