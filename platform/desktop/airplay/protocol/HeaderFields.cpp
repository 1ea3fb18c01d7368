/*
 * Turns the lines of a message head into a map keyed by lower-case name, so a lookup must pass its
 * name in lower case too.
 */
#include "platform/desktop/airplay/protocol/HeaderFields.h"

#include "platform/desktop/airplay/protocol/AsciiText.h"

namespace desktop::airplay {

HeaderFields parseHeaderFields(const QList<QByteArray>& lines)
{
    HeaderFields fields;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        // "CSeq: 7" has its colon at 4 and is stored as "cseq" with "7".
        if (colon <= 0) {
            continue;
        }
        fields[lowerCase(line.left(colon).trimmed().toStdString())] = line.mid(colon + 1).trimmed().toStdString();
    }
    return fields;
}

std::string headerValue(const HeaderFields& fields, const std::string& lowerCaseName)
{
    const auto found = fields.find(lowerCaseName);
    return found == fields.end() ? std::string() : found->second;
}

}  // namespace desktop::airplay
