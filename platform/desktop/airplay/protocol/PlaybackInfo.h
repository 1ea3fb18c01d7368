#pragma once

// What a receiver says about the media it was asked to play, and the parser
// of its answer to GET /playback-info (a binary or XML property list) or to
// GET /scrub (text/parameters). Plain values; no I/O.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

namespace desktop::airplay {

// A duration means the media is loaded and playing (or paused); an error
// code means the receiver gave up on it.
struct PlaybackInfo {
    std::optional<double> position;
    std::optional<double> duration;
    std::optional<double> rate;
    // The `code` of an "error" dictionary (0 when it names none).
    std::optional<std::int64_t> errorCode;
};

// Nothing when the body is neither a property list with a dictionary at its
// root nor text/parameters naming a position, duration or rate.
std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& body, const std::string& contentType);

}  // namespace desktop::airplay
