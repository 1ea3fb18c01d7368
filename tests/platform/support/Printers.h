/*
 * Lets failed assertions show a string in quotes, a rectangle by its corner and size, and a media
 * failure by its number.
 */
#pragma once

#include "platform/desktop/engine/MediaFailure.h"

#include <QRect>
#include <QRectF>
#include <QString>

#include <ostream>

using namespace desktop;

// Readable failure messages for the values these tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// QRect(16, 12, 800, 24) prints as 16,12 800x24.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

inline void PrintTo(MediaFailure failure, std::ostream* out)
{
    *out << "MediaFailure(" << static_cast<int>(failure) << ')';
}
