#pragma once

#include "platform/desktop/engine/MediaFailure.h"

#include <optional>
#include <string_view>

namespace desktop {

// Why a load or playback failed, put together from what arrives on its own
// and in any order: the end of the file (which often names no reason), the
// core's log, and our own network client. The first specific reason wins:
// later ones tend to be consequences ("Failed to open ..." after "Connection
// refused"). A failure told only in general terms takes the reason when it
// comes, even after the end of the file it explains. Main thread only.
class FailureDiagnosis final {
public:
    MediaFailure failure() const { return failure_; }
    bool hasFailed() const { return failure_ != MediaFailure::None; }

    // A new load: nothing is known of it yet.
    void startOver();
    // The failure goes (to load again), what was heard stays until the load.
    void clear() { failure_ = MediaFailure::None; }

    // Playback failed for `failure`, unless it already had. True if that is news.
    bool fail(MediaFailure failure);
    // The file ended with libmpv's `error`, `loaded` or not yet: failed for
    // the reason heard so far, or else for a guess, which a reason heard
    // later replaces. True if that is news.
    bool endedWithError(int error, bool loaded);
    // The file ended, without an error, at `position` of `duration`: true if
    // that was the stream breaking off, which the engine, keeping the last
    // frame, took for the end.
    bool brokeOffBeforeTheEnd(double position, std::optional<double> duration) const;

    // A reason heard, from the core's log or a fetch of ours. True if it
    // changed failure() (it explained a guess).
    bool noteCause(MediaFailure cause);
    // A fetch broke the https rule: that is why, whatever was heard or
    // guessed before. True if it changed failure().
    bool refusedAsNotSecure();

    // What one line of the engine's log says about a failure, if it says
    // anything (None otherwise).
    static MediaFailure causeInLog(std::string_view text);

private:
    MediaFailure failure_ = MediaFailure::None;
    // failure_ was named before anything said why.
    bool guessed_ = false;
    // What was heard last about why a stream failed: the first reason.
    MediaFailure heard_ = MediaFailure::None;
};

}  // namespace desktop
