#include "DesktopApplication.h"
#include "platform/NSApplication.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

// One application object for the whole run, as in the program, but with the
// test runner's output left alone.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No display needed: Qt's offscreen platform, unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No Avahi daemon, whatever runs on this machine: the route picker must
    // cope, and real receivers on the network stay out of the tests.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tormalune-test-bus");
    desktop::keepStandardStreamsForTests();
    NSApplication::sharedApplication();
    const int result = RUN_ALL_TESTS();
    // The application object lives to the end of the process, as in the
    // program: it is never destroyed, so the process ends without unwinding it.
    std::cout.flush();
    std::fflush(nullptr);
    _exit(result);
}
