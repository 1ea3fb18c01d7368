#pragma once

// The header fields of an HTTP or RTSP head, as both of our parsers
// (HttpResponse, HttpRequest) read them: names in lower case, values
// trimmed; a line without a name before its colon is skipped, and a name
// that comes twice keeps its last value. Plain values; no I/O.

#include <QByteArray>
#include <QList>

#include <map>
#include <string>

namespace desktop::airplay {

using HeaderFields = std::map<std::string, std::string>;

// The fields of a head split into lines; the first line (the status or
// request line) is not a field.
HeaderFields parseHeaderFields(const QList<QByteArray>& lines);

// The value of a field; empty when there is none.
std::string headerValue(const HeaderFields& fields, const std::string& lowerCaseName);

}  // namespace desktop::airplay
