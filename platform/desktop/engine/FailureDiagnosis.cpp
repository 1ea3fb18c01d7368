/*
 * Settles on one reason for a failed load from reports that come in any order. heard_ keeps the
 * first cause named by the log or a fetch, overridden within a load only by refusedAsNotSecure(),
 * while failure_ is what callers see. guessed_ marks a failure_ set with no cause heard, which a
 * later one may replace. causeInLog() turns a log line into a cause by matching phrases.
 */
#include "platform/desktop/engine/FailureDiagnosis.h"

#include <mpv/client.h>

#include <algorithm>
#include <cctype>

namespace desktop {

void FailureDiagnosis::startOver()
{
    failure_ = MediaFailure::None;
    guessed_ = false;
    heard_ = MediaFailure::None;
}

bool FailureDiagnosis::fail(MediaFailure failure)
{
    if (failure_ != MediaFailure::None) {
        return false;
    }
    failure_ = failure;
    return true;
}

bool FailureDiagnosis::endedWithError(int error, bool loaded)
{
    MediaFailure cause = heard_;
    if (cause == MediaFailure::None) {
        // With nothing heard, an error other than an unknown format becomes ConnectionLost if the
        // file had loaded and LoadFailed if not.
        cause = error == MPV_ERROR_UNKNOWN_FORMAT ? MediaFailure::NotMedia
                : loaded                          ? MediaFailure::ConnectionLost
                                                  : MediaFailure::LoadFailed;
    }
    const bool news = fail(cause);
    guessed_ = heard_ == MediaFailure::None;
    return news;
}

bool FailureDiagnosis::brokeOffBeforeTheEnd(double position, std::optional<double> duration) const
{
    // Only a gap of more than one second counts: 28.5 of 30 does, 29 of 30 does not. With an
    // unknown duration the answer is false.
    return heard_ == MediaFailure::ConnectionLost && duration && position + 1 < *duration;
}

bool FailureDiagnosis::noteCause(MediaFailure cause)
{
    if (cause == MediaFailure::None || heard_ != MediaFailure::None) {
        return false;
    }
    heard_ = cause;
    // clear() leaves guessed_ as it was, hence the test of hasFailed(): a cause heard between
    // clear() and the next load is kept in heard_ without bringing the failure back.
    if (guessed_ && hasFailed()) {
        failure_ = cause;
        guessed_ = false;
        return true;
    }
    return false;
}

bool FailureDiagnosis::refusedAsNotSecure()
{
    heard_ = MediaFailure::NotSecure;
    if (hasFailed() && guessed_) {
        // The end of the file came first, and named no reason.
        failure_ = MediaFailure::NotSecure;
        guessed_ = false;
        return true;
    }
    // With no failure yet this sets one; a failure that already has a heard reason stands, and the
    // answer is false.
    return fail(MediaFailure::NotSecure);
}

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char left, char right) {
               // std::tolower is undefined for negative values, which a non-ASCII byte has where
               // char is signed; hence the casts.
               return std::tolower(static_cast<unsigned char>(left)) == std::tolower(static_cast<unsigned char>(right));
           }) != text.end();
}

}  // namespace

MediaFailure FailureDiagnosis::causeInLog(std::string_view text)
{
    // FFmpeg reports TLS through GnuTLS or OpenSSL, whichever it was built with;
    // both phrasings are here.
    for (std::string_view phrase : {"certificate verify failed", "certificate is not trusted", "issuer is unknown",
                                    "self-signed certificate", "self signed certificate", "certificate has expired",
                                    "unable to get local issuer", "hostname mismatch", "does not match the hostname",
                                    "certificate is NOT trusted"}) {
        if (contains(text, phrase)) {
            return MediaFailure::CertificateNotTrusted;
        }
    }
    // Ahead of the general test below, which matches these too: "HTTP error 404" gives NotFound,
    // "HTTP error 403" ServerRefused.
    if (contains(text, "HTTP error 404") || contains(text, "HTTP error 410")) {
        return MediaFailure::NotFound;
    }
    if (contains(text, "HTTP error ")) {
        return MediaFailure::ServerRefused;
    }
    for (std::string_view phrase : {"Connection refused", "Failed to resolve hostname", "No route to host",
                                    "Network is unreachable", "Connection timed out", "Name or service not known"}) {
        if (contains(text, phrase)) {
            return MediaFailure::CannotConnect;
        }
    }
    if (contains(text, "Failed to recognize file format") || contains(text, "Invalid data found when processing input")) {
        return MediaFailure::NotMedia;
    }
    for (std::string_view phrase : {"Stream ends prematurely", "Connection reset by peer", "Broken pipe",
                                    "Error in the pull function", "The TLS connection was non-properly terminated"}) {
        if (contains(text, phrase)) {
            return MediaFailure::ConnectionLost;
        }
    }
    return MediaFailure::None;
}

}  // namespace desktop
