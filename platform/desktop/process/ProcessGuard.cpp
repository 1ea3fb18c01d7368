#include "platform/desktop/process/ProcessGuard.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace desktop {

namespace {

// Written by the signal handler, read by the event loop (and by a blocking
// read of standard input, which gives up when it becomes readable).
int signalPipe[2] = {-1, -1};
// Written once termination is asked for (by the signal handler, or by
// terminate()); read by the exit watchdog.
int watchdogPipe[2] = {-1, -1};
bool keepStandardStreams = false;

// Once a close or a termination has been asked for, the process ends within
// this time, whatever the main thread is doing.
constexpr int kExitDeadlineMilliseconds = 2000;

void startWatchdogCountdown()
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(watchdogPipe[1], &byte, 1);
    errno = savedErrno;
}

void onTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    startWatchdogCountdown();
    errno = savedErrno;
}

// The last line of defence against a driver or library that hangs during the
// close: a thread of its own, idle until armed, which then ends the process
// with status 0 after the deadline without running any more of its code.
void startExitWatchdog()
{
    if (pipe2(watchdogPipe, O_CLOEXEC) != 0) {
        watchdogPipe[0] = watchdogPipe[1] = -1;
        return;
    }
    std::thread([] {
        char byte = 0;
        while (read(watchdogPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        timespec remaining{kExitDeadlineMilliseconds / 1000, (kExitDeadlineMilliseconds % 1000) * 1000000L};
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        }
        _exit(0);
    }).detach();
}


// The process writes nothing, ever: Qt's messages are dropped, and a fatal one
// (no display to connect to) ends the process quietly with status 1 instead
// of aborting with a core dump.
void dropMessage(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg) {
        _exit(1);
    }
}

// Descriptors 0 to 2 must be open before anything else opens one, or a
// library's socket could land on standard input. Output goes nowhere: libraries
// under us (Mesa, FFmpeg, fontconfig) may print on their own.
void prepareStandardStreams()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != descriptor) {
                dup2(opened, descriptor);
                close(opened);
            }
        }
    }
    if (keepStandardStreams) {
        return;
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

// A parent may leave descriptors open in us by mistake (a file, a socket, its
// end of a pipe): nothing of ours should be able to reach them, and a pipe
// held open here would keep the parent's reader waiting. Closed before any
// library starts, so that none of theirs is closed under them.
void closeInheritedDescriptors()
{
    if (close_range(3, ~0U, 0) == 0) {
        return;
    }
    // Kernels before 5.9 have no close_range.
    const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int descriptor = 3; descriptor < limit; ++descriptor) {
        close(descriptor);
    }
}

void installSignalHandlers()
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (signalPipe[1] >= 0) {
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
    // A closed pipe on the other end is an error to handle, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
}

// When the X server goes away (it crashed, or the session ended), Qt ends
// the process with exit(1): on the main thread when its event reader finds
// the connection broken, or on whichever thread Xlib's I/O error reaches
// first, often the render thread in the middle of a swap. exit() runs every
// static destructor and atexit handler while the render thread and the
// engine's threads are still at work: the parent saw a segmentation fault,
// or a process that hung in the window's destructor, instead of status 1.
// These two end the process before any of that runs.
//
// The main thread: the thread-local destructors of the thread that calls
// exit() complete before any static destructor starts. Armed only while the
// event loop runs, which the process never leaves but through _exit, so no
// orderly end comes here (nor a test program that exits normally).
struct EndBeforeTeardown {
    bool armed = false;
    ~EndBeforeTeardown()
    {
        if (armed) {
            _exit(1);
        }
    }
};
thread_local EndBeforeTeardown endBeforeTeardown;

// Any thread: Xlib's I/O error handler, which Qt sets to one that calls
// exit(). Looked up in the libX11 that Qt's X11 backend loaded, if it did:
// the helper does not link Xlib, so that a Wayland session or a rejected
// request never maps it.
int endOnLostXConnection(void*)
{
    _exit(1);
}

void endQuietlyOnLostXConnection()
{
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    using Handler = int (*)(void*);
    if (auto* setHandler = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"))) {
        setHandler(&endOnLostXConnection);
    }
    dlclose(xlib);
}

}  // namespace

void ProcessGuard::keepStandardStreamsForTests()
{
    keepStandardStreams = true;
}

void ProcessGuard::prepare()
{
    // Before any thread: glibc gives threads that contend for the heap arenas
    // of their own, up to eight per core, and libmpv, Qt and llvmpipe run a
    // dozen threads; two arenas keep about 9 MiB less resident while playing
    // (measured, 720p), and the threads allocate little once playing.
    mallopt(M_ARENA_MAX, 2);
    if (!keepStandardStreams) {
        // A test program's runner may rely on descriptors of its own.
        closeInheritedDescriptors();
    }
    prepareStandardStreams();
    qInstallMessageHandler(&dropMessage);
    startExitWatchdog();
    installSignalHandlers();
}

void ProcessGuard::endQuietlyOnLostDisplay()
{
    endQuietlyOnLostXConnection();
}

void ProcessGuard::armForTheEventLoop()
{
    endBeforeTeardown.armed = true;
}

int ProcessGuard::terminationReadDescriptor()
{
    return signalPipe[0];
}

void ProcessGuard::armExitWatchdog()
{
    startWatchdogCountdown();
}

void ProcessGuard::endProcess()
{
    armExitWatchdog();
    // Nothing needs an orderly end: the player keeps no files, and the
    // window system, the sound server and the network forget a process that
    // is gone. Tearing the engines down would only wait on them.
    _exit(0);
}

}  // namespace desktop
