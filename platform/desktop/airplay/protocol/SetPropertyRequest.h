#pragma once

// The body of PUT /setProperty?<name> on a current receiver: {"value":
// value}, as a binary property list. Plain function; no I/O.

#include <QByteArray>

#include <cstdint>

namespace desktop::airplay {

QByteArray encodePropertyValue(std::uint64_t value);

}  // namespace desktop::airplay
