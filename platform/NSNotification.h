#pragma once

#include <string>

// What the platform hands to a delegate callback. The system's handlers do not
// look at it; it names the event for the benefit of the platform and its tests.
struct NSNotification {
    std::string name;
};
