#pragma once

// Bytes as the plain-data code holds them (Bytes, ByteView) and as Qt does
// (QByteArray), at the seam between the two: a view of a QByteArray's bytes,
// which lives as long as the array is neither changed nor destroyed, and a
// QByteArray copy of any bytes. Plain functions; no threading concerns.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <QByteArray>

namespace desktop::airplay {

inline ByteView byteView(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

inline QByteArray toQByteArray(ByteView bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace desktop::airplay
