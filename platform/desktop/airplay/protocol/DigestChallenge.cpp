/*
 * Reads parameters out of a Digest challenge and computes the header value that answers it. Both
 * public functions rest on one search, which expects a lower-case name and returns the value in
 * its original case. The answer is built from two MD5 hashes, one over the credentials and one
 * over the request, joined with the nonce in a third.
 */
#include "platform/desktop/airplay/protocol/DigestChallenge.h"

#include "platform/desktop/airplay/protocol/AsciiText.h"

#include <QCryptographicHash>

namespace desktop::airplay {

namespace {

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The value of `name` (in lower case) in a Digest challenge, quoted or not.
std::optional<std::string> challengeParameter(const std::string& challenge, const std::string& name)
{
    // Lowering keeps every byte in its place, so positions found in this copy are used to cut
    // values from the original.
    const std::string lowered = lowerCase(challenge);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::string::npos) {
        // Without this test a search for "nonce" would also match inside "cnonce".
        const bool startsWord = at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == ',';
        std::size_t equals = at + name.size();
        while (equals < lowered.size() && lowered[equals] == ' ') {
            ++equals;
        }
        if (!startsWord || equals >= lowered.size() || lowered[equals] != '=') {
            at += name.size();
            continue;
        }
        std::size_t start = equals + 1;
        while (start < challenge.size() && challenge[start] == ' ') {
            ++start;
        }
        if (start < challenge.size() && challenge[start] == '"') {
            const auto end = challenge.find('"', start + 1);
            // A quoted value may contain commas, so only the closing quote ends it, and without
            // one there is no value.
            if (end == std::string::npos) {
                return std::nullopt;
            }
            return challenge.substr(start + 1, end - start - 1);
        }
        const auto end = challenge.find(',', start);
        return trimmed(challenge.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> digestParameter(const std::string& challenge, const std::string& name)
{
    return challengeParameter(challenge, lowerCase(name));
}

std::optional<QByteArray> digestAuthorization(const std::string& challenge, const QByteArray& method,
                                              const QByteArray& uri, const QByteArray& user,
                                              const QByteArray& password, const QByteArray& clientNonce)
{
    if (lowerCase(trimmed(challenge)).rfind("digest", 0) != 0) {
        return std::nullopt;
    }
    const auto realm = challengeParameter(challenge, "realm");
    const auto nonce = challengeParameter(challenge, "nonce");
    // Both values go into the hashes, so no answer can be computed if either is missing.
    if (!realm || !nonce) {
        return std::nullopt;
    }
    const auto qop = challengeParameter(challenge, "qop");
    const bool auth = qop && lowerCase(*qop).find("auth") != std::string::npos;
    const auto opaque = challengeParameter(challenge, "opaque");

    const QByteArray realmBytes = QByteArray::fromStdString(*realm);
    const QByteArray nonceBytes = QByteArray::fromStdString(*nonce);
    const QByteArray firstHash = md5Hex(user + ':' + realmBytes + ':' + password);
    // Method and address are hashed in, so the header fits only this one request and must be
    // computed again for another.
    const QByteArray secondHash = md5Hex(method + ':' + uri);
    const QByteArray count = "00000001";
    // The second form serves challenges without qop, and then the header leaves out qop, nc and
    // cnonce too. The count is shared by the hash and the nc field because the two must agree.
    const QByteArray answer = auth ? md5Hex(firstHash + ':' + nonceBytes + ':' + count + ':' + clientNonce + ":auth:" + secondHash)
                                   : md5Hex(firstHash + ':' + nonceBytes + ':' + secondHash);
    QByteArray header = "Digest username=\"" + user + "\", realm=\"" + realmBytes + "\", nonce=\"" + nonceBytes +
                        "\", uri=\"" + uri + "\", response=\"" + answer + "\"";
    if (auth) {
        header += ", qop=auth, nc=" + count + ", cnonce=\"" + clientNonce + "\"";
    }
    if (opaque) {
        header += ", opaque=\"" + QByteArray::fromStdString(*opaque) + "\"";
    }
    return header;
}

}  // namespace desktop::airplay
