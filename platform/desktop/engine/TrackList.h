#pragma once

#include "platform/desktop/tracks/MediaTrack.h"

#include <mpv/client.h>

#include <vector>

namespace desktop {

// libmpv's track-list property read as the media's audio and subtitle tracks
// (video and anything unnamed left out). Any thread: it only reads the node.
class TrackList {
public:
    static std::vector<MediaTrack> read(const mpv_node* node);
};

}  // namespace desktop
