/*
 * Judges from the environment and the file system alone, never connecting, whether there is a
 * session bus; the address one function sets is the one the other reads as none.
 */
#include "platform/desktop/process/SessionBus.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace desktop {

namespace {

bool desktopSocketExists()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    return runtime != nullptr && *runtime != '\0' && stat((std::string(runtime) + "/bus").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

}  // namespace

void preventSessionBusAutolaunch()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((address != nullptr && *address != '\0') || desktopSocketExists()) {
        return;  // a bus named, or the desktop's, which libdbus finds by itself
    }
    // Overwriting matters: the variable may be set but empty, which counts as no address here.
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress, 1);
}

bool sessionBusReachable()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        // An address list naming autolaunch anywhere counts as no bus, whatever else it lists.
        return std::strstr(address, "autolaunch:") == nullptr && std::strcmp(address, kNoSessionBusAddress) != 0;
    }
    return desktopSocketExists();
}

}  // namespace desktop
