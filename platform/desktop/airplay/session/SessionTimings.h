#pragma once

// Every wait an AirPlaySession makes, in milliseconds (and counts); the
// defaults are the program's, tests shorten them. Plain value.

namespace desktop::airplay {

struct SessionTimings {
    int answerDeadline = 5000;    // for each request; then NoAnswer
    int pollInterval = 1000;      // GET /playback-info
    int feedbackInterval = 2000;  // POST /feedback (current receivers)
    int playAttempts = 3;         // POST /play answered 500 is tried again...
    int playRetryDelay = 1000;    // ...this long after (current receivers)
    int startDeadline = 30000;    // from /play accepted to a reported duration
    int stopDeadline = 1500;      // for each request stop() sends
    int pollsAfterMedia = 5;      // answers without media before EndedOnReceiver
    int refusedPolls = 5;         // /playback-info refusals in a row before Refused
};

}  // namespace desktop::airplay
