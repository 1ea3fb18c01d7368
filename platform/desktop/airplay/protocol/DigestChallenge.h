#pragma once

// A receiver's password challenge ("WWW-Authenticate: Digest ...") read, and
// answered (RFC 2617, MD5; qop "auth" when the challenge offers it). Plain
// functions; no I/O. When to answer, and with which password, is
// DigestAuthenticator's.

#include <QByteArray>

#include <optional>
#include <string>

namespace desktop::airplay {

// A parameter of the challenge (realm, nonce, stale, ...), its name in any
// case, its value quoted or not; nothing when absent.
std::optional<std::string> digestParameter(const std::string& challenge, const std::string& name);

// The value of the Authorization header that answers the challenge; nothing
// when it is no Digest challenge or lacks its realm or nonce.
std::optional<QByteArray> digestAuthorization(const std::string& challenge, const QByteArray& method,
                                              const QByteArray& uri, const QByteArray& user,
                                              const QByteArray& password, const QByteArray& clientNonce);

}  // namespace desktop::airplay
