#pragma once

#include <avahi-common/watch.h>

namespace desktop::airplay {

// Avahi's main-loop abstraction on the Qt event loop: descriptors through
// QSocketNotifier, timeouts through QTimer. Avahi's callbacks therefore run on
// the main thread, from the event loop, and nothing waits or spins.
//
// Avahi may free a watch or timeout from inside its own callback; the adapter
// defers the object's deletion until the callback has returned.
const AvahiPoll* avahiQtPoll();

}  // namespace desktop::airplay
