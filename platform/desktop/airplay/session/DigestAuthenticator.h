#pragma once

// HTTP Digest (RFC 2617, MD5, user "AirPlay") with one receiver, as one
// conversation: the challenge to answer, the password to answer it with, and
// what a 401 means. Receivers challenge any request, whatever their TXT
// record says, and may change the nonce at any time: a 401 with `stale=true`,
// or with a new nonce right after the password was accepted, is answered from
// the new challenge without asking the person again. Plain value, no I/O; the
// password is wiped when dropped or replaced.

#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace desktop::airplay {

class DigestAuthenticator {
public:
    struct Authorization {
        QByteArray header;  // the Authorization header's value
        std::string nonce;  // the nonce it answers
    };

    enum class Verdict {
        Retry,            // answer the new challenge with the password we have
        AskForPassword,   // there is no password yet
        PasswordRefused,  // the password is wrong: drop it, ask again saying so
        NotDigest,        // a 401 without a Digest challenge: nothing to answer
    };

    // Fresh-nonce retries allowed for one request before its 401 counts as a
    // refusal: a receiver that keeps changing nonces cannot loop us.
    static constexpr int maximumRetries = 2;

    // What the person typed, as the UTF-8 the answers are made from; the
    // temporary conversion is wiped.
    [[nodiscard]] static airplay::SecretBytes passwordBytes(const QString& typed);

    // Takes the bytes over (what passwordBytes() made of what the person
    // typed, or a password remembered for this receiver).
    void setPassword(airplay::SecretBytes password);
    void dropPassword();

    // The answer to the last challenge for this request; nothing before a
    // challenge or without a password.
    std::optional<Authorization> authorize(const QByteArray& method, const QByteArray& uri) const;
    // A 401 with `wwwAuthenticate` to a request sent answering `sentNonce`
    // (nothing when sent without Authorization), after `retries` retries.
    Verdict challenged(const std::string& wwwAuthenticate, const std::optional<std::string>& sentNonce, int retries);
    // A request sent with Authorization was accepted.
    void accepted() { proven_ = true; }

private:
    std::string challenge_;
    airplay::SecretBytes password_;
    bool proven_ = false;
};

}  // namespace desktop::airplay
