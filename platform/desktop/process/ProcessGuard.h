#pragma once

namespace desktop {

// Desktop-only entry points of the application object.

// Platform tests run in a process whose output the test runner reads: keeps
// stdout and stderr as they are. Call before NSApplication::sharedApplication.
void keepStandardStreamsForTests();

// Lets requests still on their way to receivers go out (briefly), then ends
// the process with status 0.
[[noreturn]] void endProcess();

}  // namespace desktop
