/*
 * Scans the map in order, since a direct lookup would be case-sensitive.
 */
#include "platform/desktop/airplay/protocol/TxtValue.h"

#include "platform/desktop/airplay/protocol/AsciiText.h"

namespace desktop::airplay {

QString txtValue(const std::map<std::string, std::string>& txt, const std::string& lowerCaseKey)
{
    for (const auto& [key, value] : txt) {
        // Only the record's key is lowered, so a `lowerCaseKey` with capitals matches nothing.
        if (lowerCase(key) == lowerCaseKey) {
            return QString::fromStdString(value);
        }
    }
    return {};
}

}  // namespace desktop::airplay
