/*
 * Answers a receiver's Digest challenges and decides what each 401 means. challenged() stores the
 * challenge and returns a verdict; authorize() then builds the header from that stored challenge
 * and the password, and hands back the nonce it used. The caller passes that nonce to the next
 * challenged(), which compares it with the new one. Whether the password has been accepted before
 * also decides between a retry and a refusal.
 */
#include "platform/desktop/airplay/session/DigestAuthenticator.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/crypto/Wipe.h"
#include "platform/desktop/airplay/protocol/AsciiText.h"
#include "platform/desktop/airplay/protocol/DigestChallenge.h"

#include <QRandomGenerator>

#include <utility>

namespace desktop::airplay {

namespace {

bool isDigest(const std::string& challenge)
{
    const auto start = challenge.find_first_not_of(" \t");
    return start != std::string::npos && lowerCase(challenge.substr(start, 6)) == "digest";
}

}  // namespace

SecretBytes DigestAuthenticator::passwordBytes(const QString& typed)
{
    QByteArray bytes = typed.toUtf8();
    SecretBytes password(byteView(bytes));
    wipe(bytes);
    return password;
}

void DigestAuthenticator::setPassword(SecretBytes password)
{
    password_ = std::move(password);
    // Acceptance belongs to the old password; kept, it would let a wrong new one be retried on a
    // changed nonce.
    proven_ = false;
}

void DigestAuthenticator::dropPassword()
{
    password_.wipe();
    proven_ = false;
}

std::optional<DigestAuthenticator::Authorization> DigestAuthenticator::authorize(const QByteArray& method,
                                                                                 const QByteArray& uri) const
{
    if (challenge_.empty() || password_.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> nonce = airplay::digestParameter(challenge_, "nonce");
    if (!nonce) {
        return std::nullopt;
    }
    QByteArray password = toQByteArray(password_.view());
    // A fresh 64-bit random value in hex for each answer.
    const QByteArray clientNonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    std::optional<QByteArray> header =
        airplay::digestAuthorization(challenge_, method, uri, "AirPlay", password, clientNonce);
    wipe(password);
    if (!header) {
        return std::nullopt;
    }
    return Authorization{*header, *nonce};
}

DigestAuthenticator::Verdict DigestAuthenticator::challenged(const std::string& wwwAuthenticate,
                                                             const std::optional<std::string>& sentNonce, int retries)
{
    const std::optional<std::string> nonce = airplay::digestParameter(wwwAuthenticate, "nonce");
    if (!isDigest(wwwAuthenticate) || !nonce || !airplay::digestParameter(wwwAuthenticate, "realm")) {
        return Verdict::NotDigest;
    }
    // Stored before the verdict, so a password set later answers the newest challenge; NotDigest
    // leaves the earlier one in place.
    challenge_ = wwwAuthenticate;
    if (password_.empty()) {
        return Verdict::AskForPassword;
    }
    if (!sentNonce) {
        // A password from before (this process, this receiver), not yet
        // offered to this challenge.
        return Verdict::Retry;
    }
    // With retries at 0 or 1 another attempt is possible; at 2 even a stale nonce counts as a
    // refusal.
    if (retries < maximumRetries) {
        const bool stale = lowerCase(airplay::digestParameter(wwwAuthenticate, "stale").value_or("")) == "true";
        // A new nonce alone proves nothing about an unaccepted password, so that case is refused
        // unless the receiver says stale.
        if (stale || (proven_ && *nonce != *sentNonce)) {
            return Verdict::Retry;
        }
    }
    proven_ = false;
    return Verdict::PasswordRefused;
}

}  // namespace desktop::airplay
