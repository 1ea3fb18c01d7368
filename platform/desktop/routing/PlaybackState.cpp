/*
 * Turns seconds into clock text for display, with an hours field only from one hour up.
 */
#include "platform/desktop/routing/PlaybackState.h"

#include <cmath>

namespace desktop {

QString formatPlaybackTime(double seconds)
{
    // NaN, infinite and negative times show as 0:00.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // Rounded down, and capped so the cast cannot overflow: 3723.9 becomes 3723, shown as 1:02:03.
    const auto total = static_cast<long long>(std::floor(std::min(seconds, 1e15)));
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long rest = total % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

}  // namespace desktop
