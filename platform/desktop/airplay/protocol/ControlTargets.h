#pragma once

// The targets of the URL-video controls: POST /rate?value=<rate> and POST
// /scrub?position=<seconds>, the number written with six decimals, as
// receivers read it. Plain functions; no I/O.

#include <QByteArray>

namespace desktop::airplay {

inline QByteArray rateTarget(double rate)
{
    return "/rate?value=" + QByteArray::number(rate, 'f', 6);
}

inline QByteArray scrubTarget(double seconds)
{
    return "/scrub?position=" + QByteArray::number(seconds, 'f', 6);
}

}  // namespace desktop::airplay
