/*
 * Sorts the text of a playback log into one MediaFailure by looking for known phrases, whatever
 * their case. The groups are tried in a fixed order and the first match decides: certificates,
 * then HTTP errors, failed connections, unreadable formats, and last a stream that broke off. A
 * text holding both "certificate has expired" and "Broken pipe" is therefore
 * CertificateNotTrusted.
 */
#include "platform/desktop/engine/MediaFailure.h"

#include <algorithm>
#include <cctype>

namespace desktop {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    // The casts matter: tolower is undefined for a negative char, which a byte of non-ASCII text
    // can be.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char left, char right) {
               return std::tolower(static_cast<unsigned char>(left)) == std::tolower(static_cast<unsigned char>(right));
           }) != text.end();
}

}  // namespace

MediaFailure mediaFailureFromLog(std::string_view text)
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
    if (contains(text, "HTTP error 404") || contains(text, "HTTP error 410")) {
        return MediaFailure::NotFound;
    }
    // Has to follow the check for 404 and 410, since this prefix matches those too: "HTTP error
    // 403" gets here, "HTTP error 404" has already returned.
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
    // None means that no phrase was recognised, not that nothing failed.
    return MediaFailure::None;
}

}  // namespace desktop
