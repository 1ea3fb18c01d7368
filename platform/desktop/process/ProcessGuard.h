#pragma once

namespace desktop {

// What the process does for itself, whatever runs in it: standard output and
// error point nowhere (the helper prints nothing, and libraries under it may),
// descriptors a parent left open are closed, SIGTERM, SIGINT and SIGHUP become
// a quit request, a lost display ends the process with status 1 before any
// teardown can run into busy threads, and once a close or termination is
// asked for a watchdog ends it with status 0 within two seconds, whatever the
// main thread is doing.
//
// Threads: prepare() first, on the main thread, before any other thread or
// library starts; the signal handler and the watchdog thread touch only the
// two pipes.
class ProcessGuard final {
public:
    // Platform tests run in a process whose output the test runner reads:
    // keeps stdout, stderr and inherited descriptors as they are. Before prepare().
    static void keepStandardStreamsForTests();

    static void prepare();
    // Once Qt has connected to the display: a lost connection ends the
    // process quietly, with status 1 (see the .cpp for why).
    static void endQuietlyOnLostDisplay();
    // Armed while the event loop runs: a Qt that ends the process with
    // exit() on a lost display is ended first, with status 1.
    static void armForTheEventLoop();

    // Readable once a quit signal has come; what was written is for the
    // reader to drain. -1 without one.
    static int terminationReadDescriptor();
    // The watchdog starts counting: a close or termination was asked for.
    static void armExitWatchdog();
    // Ends the process now, with status 0.
    [[noreturn]] static void endProcess();
};

}  // namespace desktop
