#pragma once

#include "request/Request.h"
#include "platform/CMTime.h"
#include "platform/URL.h"

#include <optional>

// What an accepted request plays: the address parsed from its "url", and where
// to start, in seconds (never negative, no upper bound).
struct PlaybackTarget {
    URL address;
    double startPosition = 0;
};

// The acceptance tests, first failure rejects: the address parses, has a
// scheme, the scheme is exactly "https", it has a host, no user name, no
// password; then "time" is finite.
[[nodiscard]] std::optional<PlaybackTarget> checkPlaybackTarget(const Request& request);

// True unless the value is an infinity or a NaN.
bool isFiniteTime(double time);

// `time` itself when 0 <= time (negative zero stays), otherwise +0.0.
double startPositionForTime(double time);

inline constexpr CMTimeScale kStartPositionTimescale = 600;

// The media time the player seeks to, in units of 1/600 s.
CMTime mediaTimeForStartPosition(double startPosition);
