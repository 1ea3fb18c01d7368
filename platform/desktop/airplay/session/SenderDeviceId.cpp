/*
 * Builds a random MAC-style id once per process and formats it for display and as a request
 * header.
 */
#include "platform/desktop/airplay/session/SenderDeviceId.h"

#include <QRandomGenerator>
#include <QStringList>

namespace desktop::airplay {

QString senderDeviceId()
{
    static const QString id = [] {
        QStringList parts;
        for (int index = 0; index < 6; ++index) {
            int octet = static_cast<int>(QRandomGenerator::system()->bounded(256));
            if (index == 0) {
                // Clears the multicast bit and sets the locally administered one: 0xA7 becomes
                // 0xA6.
                octet = (octet & 0xFC) | 0x02;
            }
            // Pads to two digits, so 5 becomes "05".
            parts.append(QStringLiteral("%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper());
        }
        return parts.join(QLatin1Char(':'));
    }();
    return id;
}

QByteArray senderDeviceIdHeader()
{
    return "X-Apple-Device-ID: 0x" + senderDeviceId().remove(QLatin1Char(':')).toLower().toLatin1();
}

}  // namespace desktop::airplay
