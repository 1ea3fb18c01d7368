#pragma once

// How one receiver takes the requests that open a session: pairing
// (/pair-pin-start, /pair-setup, /pair-setup-pin, /pair-verify), and SETUP,
// PUT /setProperty, RECORD, /feedback and TEARDOWN. Senders disagree and receivers differ:
// iOS, OwnTone and pair_ap frame all of them as RTSP/1.0 with a counting
// CSeq; pyatv frames HomeKit pairing as HTTP/1.1 (and works with Apple TVs);
// an open receiver for Linux that iPhones use takes pairing on its RTSP path
// only and answers the HTTP framing 404, or not at all. A receiver may take
// only one of the two, so the framing is a choice made per receiver:
//
// - the first guess comes from what the receiver announces (for pairing:
//   HomeKit pairing as pyatv frames it, legacy pairing as iOS does), or from
//   what the same receiver took earlier in this process;
// - a 404, or no answer at all, to a request in that framing sends the same
//   request once more in the other framing, and that is the only change ever
//   made: a second refusal is the receiver's answer;
// - any other answer settles the framing for the rest of the session.
//
// The URL-video requests (/play, /rate, /scrub, /playback-info, /stop) are
// HTTP/1.1 on every receiver and are not chosen here.
//
// Plain data; main thread only (the remembered choices are process-wide and
// unguarded).

#include <optional>
#include <string>


namespace desktop::airplay {

enum class Framing { Http, Rtsp };

class RequestFraming {
public:
    explicit RequestFraming(Framing first) : framing_(first) {}

    // The framing pairing starts with for a receiver that pairs the HomeKit
    // way or the legacy way.
    [[nodiscard]] static Framing firstForPairing(bool homeKit) { return homeKit ? Framing::Http : Framing::Rtsp; }

    Framing framing() const { return framing_; }
    // An answer showed that the receiver takes framing().
    bool confirmed() const { return confirmed_; }
    // Confirmed, or the one fallback is spent: framing() no longer changes.
    bool settled() const { return confirmed_ || fellBack_; }

    // What a request sent in framing() came to: `answered` false when no
    // answer came (the deadline passed, or the receiver closed without one),
    // `status` the answer's status otherwise. True when the request is to go
    // again in the other framing, which framing() now is.
    [[nodiscard]] bool fallBackAfter(bool answered, int status);

    // What a receiver took earlier in this process, by `receiver` (its
    // identity and where it is); kept once a framing is settled by an answer.
    [[nodiscard]] static std::optional<Framing> remembered(const std::string& receiver);
    static void remember(const std::string& receiver, Framing framing);

private:
    Framing framing_;
    bool fellBack_ = false;
    bool confirmed_ = false;
};

}  // namespace desktop::airplay
