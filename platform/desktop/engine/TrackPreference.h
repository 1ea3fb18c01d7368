#pragma once

#include "platform/desktop/tracks/MediaTrack.h"
#include "platform/desktop/tracks/PreferredLanguages.h"

#include <mutex>
#include <optional>
#include <vector>

namespace desktop {

// What decides the tracks a file opens with: the person's languages and what
// they chose. Written on the main thread, read by the hook thread as each
// file opens (on_preloaded), so guarded by a mutex.
class TrackPreference {
public:
    struct Choice {
        int audio = 0;     // 0: none to choose
        int subtitle = 0;  // 0: off
    };

    void setLanguages(PreferredLanguages languages);
    PreferredLanguages languages() const;
    // The person's choice; holds for the media's next opens. Subtitles off for 0.
    void choose(MediaTrack::Kind kind, int id);
    // The person's choice where the tracks have it, else TrackChoices' default.
    Choice pick(const std::vector<MediaTrack>& tracks) const;

private:
    mutable std::mutex mutex_;
    PreferredLanguages languages_ = PreferredLanguages::fromEnvironment();
    std::optional<int> audio_;
    std::optional<int> subtitle_;
};

}  // namespace desktop
