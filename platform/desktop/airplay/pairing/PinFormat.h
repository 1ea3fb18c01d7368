#pragma once

// What a PIN typed for a receiver may be, on either way of pairing: 1 to 16
// decimal digits, as receivers show them. Anything else is not sent at all.
// Plain function.

#include <string_view>

namespace desktop::airplay {

inline bool isPin(std::string_view pin)
{
    if (pin.empty() || pin.size() > 16) {
        return false;
    }
    for (const char digit : pin) {
        if (digit < '0' || digit > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace desktop::airplay
