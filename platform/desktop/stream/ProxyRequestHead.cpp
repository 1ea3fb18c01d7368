/*
 * Finds where a proxy request's head ends, splits it into the request line and headers, and
 * answers from the stored pieces. Parsing never fails: a malformed head leaves fields empty or
 * false, and the later credential and target checks turn that into a refusal.
 */
#include "platform/desktop/stream/ProxyRequestHead.h"

#include <QList>

#include <openssl/crypto.h>

namespace desktop {

std::optional<qsizetype> ProxyRequestHead::length(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        return std::nullopt;
    }
    return end + 4;
}

ProxyRequestHead ProxyRequestHead::parse(const QByteArray& head)
{
    ProxyRequestHead parsed;
    const QList<QByteArray> lines = head.split('\n');
    // Trimming drops the CR that splitting at LF leaves. A doubled space yields an empty word, so
    // the count is no longer three.
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    parsed.tunnel_ = request.size() == 3 && request[0] == "CONNECT";
    if (parsed.tunnel_) {
        parsed.target_ = request[1];
    }
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray& line = lines[index];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization") {
            parsed.authorization_ = line.mid(colon + 1).trimmed();
        }
    }
    return parsed;
}

bool ProxyRequestHead::authorises(const QByteArray& credentials) const
{
    static constexpr qsizetype schemeLength = 6;  // "Basic "
    const QByteArray expected = credentials.toBase64();
    // The length of the answer is no secret: every secret we make has the same.
    if (authorization_.size() != schemeLength + expected.size() ||
        authorization_.left(schemeLength).toLower() != "basic ") {
        return false;
    }
    // The size check above keeps this read in bounds: "user:secret" encodes to 16 characters, so
    // the value must have 22.
    return CRYPTO_memcmp(authorization_.constData() + schemeLength, expected.constData(),
                         static_cast<std::size_t>(expected.size())) == 0;
}

std::optional<ProxyRequestHead::Target> ProxyRequestHead::tunnelTarget() const
{
    // The last colon, since an IPv6 host has its own: "[::1]:443" gives "::1" and 443.
    const qsizetype colon = target_.lastIndexOf(':');
    if (!tunnel_ || colon <= 0) {
        return std::nullopt;
    }
    bool valid = false;
    const uint number = target_.mid(colon + 1).toUInt(&valid);
    // Checked before the narrowing below, where 65979 would wrap to 443.
    if (!valid || number == 0 || number > 65535) {
        return std::nullopt;
    }
    QByteArray name = target_.left(colon);
    if (name.startsWith('[') && name.endsWith(']')) {
        name = name.mid(1, name.size() - 2);
    }
    // "[]:443" passes the colon check but has no host once unwrapped.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return Target{QString::fromLatin1(name), static_cast<quint16>(number)};
}

}  // namespace desktop
