/*
 * Reads one request from the front of a buffer that it leaves untouched, so after NeedMore the
 * same call can be repeated once more bytes have arrived.
 */
#include "platform/desktop/airplay/protocol/HttpRequest.h"

#include <QList>

namespace desktop::airplay {

ParseResult parseHttpRequest(const QByteArray& buffer, HttpRequest& request, qsizetype& consumed)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return buffer.size() > 64 * 1024 ? ParseResult::Malformed : ParseResult::NeedMore;
    }
    // Splitting at LF leaves a CR at the end of each line but the last; the trimming here and in
    // parseHeaderFields removes it.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() ||
        !(parts[2].startsWith("RTSP/") || parts[2].startsWith("HTTP/"))) {
        return ParseResult::Malformed;
    }
    request.method = parts[0].toStdString();
    request.target = parts[1].toStdString();
    request.protocol = parts[2].toStdString();
    request.headers = parseHeaderFields(lines);
    qsizetype length = 0;
    if (const std::string text = request.header("content-length"); !text.empty()) {
        bool valid = false;
        length = QByteArray::fromStdString(text).trimmed().toLongLong(&valid);
        if (!valid || length < 0 || length > 1024 * 1024) {
            return ParseResult::Malformed;
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // The head is already stored in `request` by now, but `consumed` is set only on Complete. With
    // headEnd 40 and a length of 10, that takes 54 bytes.
    if (buffer.size() - bodyStart < length) {
        return ParseResult::NeedMore;
    }
    request.body = buffer.mid(bodyStart, length);
    consumed = bodyStart + length;
    return ParseResult::Complete;
}

}  // namespace desktop::airplay
