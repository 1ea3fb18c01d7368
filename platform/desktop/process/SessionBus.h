#pragma once

namespace desktop {

// Whether this process has a D-Bus session bus to talk to, and how it says
// it has none. Without one, libdbus would autolaunch a bus that outlives the
// helper; the application points it at an address that fails at once instead
// (not a socket, and no one but root can make it one), and whatever would use
// the bus (the credential store) keeps to itself.

inline constexpr const char* kNoSessionBusAddress = "unix:path=/dev/null";

// Points libdbus at kNoSessionBusAddress unless the environment names a bus
// or the desktop's own socket ($XDG_RUNTIME_DIR/bus) is there. Before Qt or
// any library opens the bus.
void preventSessionBusAutolaunch();

// False without a bus: no address and no desktop socket, an autolaunch
// address, or kNoSessionBusAddress.
bool sessionBusReachable();

}  // namespace desktop
