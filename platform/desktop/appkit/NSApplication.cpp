#include "platform/desktop/appkit/NSApplicationImplementation.h"

#include "platform/desktop/accessibility/AccessibleItems.h"
#include "platform/desktop/process/ProcessGuard.h"
#include "platform/desktop/window/QuickWindow.h"
#include "platform/desktop/process/SessionBus.h"
#include "platform/desktop/window/WaylandSeat.h"
#include "platform/desktop/window/X11GlChoice.h"
#include "platform/internal/StandardInput.h"

#include <QGuiApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

// The platform's classes are defined here, over the desktop layer's.
using namespace desktop;

namespace {

// The arguments Qt sees: none of the process's own, which the system does not read.
int qtArgumentCount = 1;
char qtProgramName[] = "tormalune-airplay";
char* qtArguments[] = {qtProgramName, nullptr};

std::shared_ptr<NSApplication>& sharedInstance()
{
    static std::shared_ptr<NSApplication> instance;
    return instance;
}

}  // namespace

namespace platform::internal {

int standardInputFileDescriptor()
{
    return STDIN_FILENO;
}

int terminationRequestFileDescriptor()
{
    return ProcessGuard::terminationReadDescriptor();
}

}  // namespace platform::internal

NSApplication::NSApplication(std::unique_ptr<Implementation> implementation)
    : implementation_(std::move(implementation))
{
}

NSApplication::~NSApplication() = default;

std::shared_ptr<NSApplication> NSApplication::sharedApplication()
{
    auto& instance = sharedInstance();
    if (instance) {
        return instance;
    }
    // Before any thread: glibc gives threads that contend for the heap arenas
    // of their own, up to eight per core, and libmpv, Qt and llvmpipe run a
    // dozen threads; two arenas keep about 9 MiB less resident while playing
    // (measured, 720p), and the threads allocate little once playing.
    ProcessGuard::prepare();
    // Qt's D-Bus use (accessibility, desktop settings) must not autolaunch a
    // session bus that would outlive the helper.
    preventSessionBusAutolaunch();
    avoidSeatlessInputContext();
    // The helper keeps no files: Qt must not cache compiled QML or shader
    // programs on its behalf (the few QML files compile in milliseconds).
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    // Qt's Wayland backend remakes the window's buffers only when the size it
    // is given differs from the last; QuickWindow::refreshContentBuffer needs
    // it to remake them at the same size.
    qputenv("QT_WAYLAND_DISABLE_RESIZECHECK", "1");
    // Qt Quick's texture atlas for small images is 1024x1024 by default, 4 MiB
    // once anything is put in it; the window's icons take a fraction of
    // 512x512, also at double density (a larger image gets a texture of its
    // own anyway). About 3 MiB less resident, measured.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    // Where there is no GPU, Mesa's software rasteriser starts a thread per
    // core and splits every frame among them; for one window of video, most
    // of that is the threads' own handing over of tiles. Four did the same
    // frames with about a sixth less CPU on a fifteen-core machine
    // (docs/benchmarks.md). A GPU driver ignores the variable.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) {
        qputenv("LP_NUM_THREADS", "4");
    }
    preferEglWhereVideoCanDecodeOnTheGpu();
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);

    auto implementation = std::make_unique<Implementation>();
    implementation->qt = std::make_unique<QGuiApplication>(qtArgumentCount, qtArguments);
    // Only the system decides when to quit: closing the window asks for it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationName(QString::fromLatin1(qtProgramName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(qtProgramName));
    // Every connection goes straight to its peer, whatever proxy the
    // environment or the desktop names: the helper reads neither, and a proxy
    // setting fetched in plain text must not steer its connections. Each
    // socket and manager also says so itself; this covers any that forgets.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ProcessGuard::endQuietlyOnLostDisplay();
    QuickWindow::chooseGraphicsApi();
    installAccessibleItems();

    instance = std::make_shared<NSApplication>(std::move(implementation));
    if (const int quitSignals = ProcessGuard::terminationReadDescriptor(); quitSignals >= 0) {
        auto& notifier = instance->implementation_->signalNotifier;
        notifier = std::make_unique<QSocketNotifier>(quitSignals, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [quitSignals] {
            char buffer[64];
            while (read(quitSignals, buffer, sizeof buffer) > 0) {
            }
            NSApp().terminate();
        });
    }
    return instance;
}

NSApplication& NSApp()
{
    return *sharedInstance();
}

void NSApplication::setDelegate(NSApplicationDelegate* delegate)
{
    implementation_->delegate = delegate;
}

NSApplicationDelegate* NSApplication::delegate() const
{
    return implementation_->delegate;
}

bool NSApplication::setActivationPolicy(NSApplicationActivationPolicy policy)
{
    // A regular application has windows in the task bar and takes focus, which
    // every X11 and Wayland client has by default; the others are not offered.
    implementation_->policy = policy;
    return policy == NSApplicationActivationPolicy::NSApplicationActivationPolicyRegular;
}

NSApplicationActivationPolicy NSApplication::activationPolicy() const
{
    return implementation_->policy;
}

void NSApplication::run()
{
    QTimer::singleShot(0, [this] {
        if (implementation_->delegate != nullptr && !implementation_->terminating) {
            implementation_->delegate->applicationDidFinishLaunching(
                NSNotification{"NSApplicationDidFinishLaunchingNotification"});
        }
    });
    ProcessGuard::armForTheEventLoop();
    QGuiApplication::exec();
    // A receiver still playing our media is told to stop, briefly waited for.
    implementation_->retiredSessions.finishPending(1500);
    ProcessGuard::endProcess();
}

void NSApplication::terminate()
{
    if (implementation_->terminating) {
        return;
    }
    implementation_->terminating = true;
    ProcessGuard::armExitWatchdog();
    if (implementation_->delegate != nullptr) {
        implementation_->delegate->applicationWillTerminate(NSNotification{"NSApplicationWillTerminateNotification"});
    }
    // Leaves every event loop, nested ones too; run() then ends the process.
    QCoreApplication::exit(0);
}

void NSApplication::activateIgnoringOtherApps(bool)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            window->raise();
            window->requestActivate();
        }
    }
}
