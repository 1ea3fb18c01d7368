#include "platform/desktop/process/ProcessGuard.h"
#include "platform/NSApplication.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace desktop;

// One application object for the whole run, as in the program, but with the
// test runner's output left alone.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No display needed: Qt's offscreen platform, unless the caller chose one,
    // with a screen the size of a desktop's (its own is 800 by 600, smaller
    // than the window, which would then open smaller to fit it).
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/tormalune-offscreen-XXXXXX.json"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && screens.open()) {
        screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    // No Avahi daemon, whatever runs on this machine: the route picker must
    // cope, and real receivers on the network stay out of the tests.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tormalune-test-bus");
    desktop::ProcessGuard::keepStandardStreamsForTests();
    NSApplication::sharedApplication();
    // Read as the application started: the process ends with _exit, past
    // any destructor that would remove it.
    screens.remove();
    const int result = RUN_ALL_TESTS();
    // The application object lives to the end of the process, as in the
    // program: it is never destroyed, so the process ends without unwinding it.
    std::cout.flush();
    std::fflush(nullptr);
    _exit(result);
}
