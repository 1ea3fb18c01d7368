#include "platform/desktop/airplay/protocol/HttpResponse.h"

#include "platform/desktop/airplay/protocol/AsciiText.h"

#include <QList>

namespace desktop::airplay {

namespace {

ParseResult parseBoundedResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                                 HttpResponse& response, qsizetype& consumed)
{
    // The head ends at the first empty line, however lines end.
    qsizetype headEnd = -1;
    qsizetype bodyStart = -1;
    for (qsizetype index = 0; index < buffer.size(); ++index) {
        if (buffer[index] != '\n') {
            continue;
        }
        if (index + 1 < buffer.size() && buffer[index + 1] == '\n') {
            headEnd = index;
            bodyStart = index + 2;
            break;
        }
        if (index + 2 < buffer.size() && buffer[index + 1] == '\r' && buffer[index + 2] == '\n') {
            headEnd = index;
            bodyStart = index + 3;
            break;
        }
    }
    if (headEnd < 0) {
        return connectionClosed || buffer.size() > 64 * 1024 ? ParseResult::Malformed : ParseResult::NeedMore;
    }
    // Sizes below are compared as "what is left" against "what is asked",
    // never by adding a peer's number to an index, which could overflow.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
    if (statusParts.size() < 2 || (!statusParts[0].startsWith("HTTP/") && !statusParts[0].startsWith("RTSP/"))) {
        return ParseResult::Malformed;
    }
    bool numeric = false;
    response.status = statusParts[1].toInt(&numeric);
    if (!numeric) {
        return ParseResult::Malformed;
    }
    response.headers = parseHeaderFields(lines);

    const bool noBody = headRequest || response.status == 204 || response.status == 304 ||
                        (response.status >= 100 && response.status < 200);
    if (noBody) {
        response.body.clear();
        consumed = bodyStart;
        return ParseResult::Complete;
    }
    if (lowerCase(response.header("transfer-encoding")).find("chunked") != std::string::npos) {
        QByteArray body;
        qsizetype at = bodyStart;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf('\n', at);
            if (lineEnd < 0) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            bool valid = false;
            const qsizetype size = buffer.mid(at, lineEnd - at).trimmed().split(';').first().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                return ParseResult::Malformed;
            }
            at = lineEnd + 1;
            if (size == 0) {
                // Trailers, if any, end with an empty line.
                const qsizetype end = buffer.indexOf('\n', at);
                if (end < 0) {
                    if (connectionClosed) {
                        break;
                    }
                    return ParseResult::NeedMore;
                }
                at = end + 1;
                break;
            }
            if (size > kMaxResponseBytes - at) {
                return ParseResult::Malformed;
            }
            if (buffer.size() - at < size) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            body += buffer.mid(at, size);
            at += size;
            const qsizetype chunkEnd = buffer.indexOf('\n', at);
            if (chunkEnd < 0) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            at = chunkEnd + 1;
        }
        response.body = body;
        consumed = at;
        return ParseResult::Complete;
    }
    const std::string length = response.header("content-length");
    if (!length.empty()) {
        bool valid = false;
        const qsizetype size = QByteArray::fromStdString(length).trimmed().toLongLong(&valid);
        if (!valid || size < 0 || size > kMaxResponseBytes - bodyStart) {
            return ParseResult::Malformed;
        }
        if (buffer.size() - bodyStart < size) {
            return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
        }
        response.body = buffer.mid(bodyStart, size);
        consumed = bodyStart + size;
        return ParseResult::Complete;
    }
    // No length and no chunking. Read to the end of the connection, the plain
    // HTTP/1.1 rule, such an answer would never end: receivers send it on a
    // connection they keep for the next request. So only an answer that
    // announces its close has a body running to it.
    const std::string connection = lowerCase(response.header("connection"));
    const bool http10 = statusParts[0] == "HTTP/1.0";
    const bool closesAfter = connection.find("close") != std::string::npos ||
                             (http10 && connection.find("keep-alive") == std::string::npos);
    if (!closesAfter) {
        response.body.clear();
        consumed = bodyStart;
        return ParseResult::Complete;
    }
    if (!connectionClosed) {
        return ParseResult::NeedMore;
    }
    response.body = buffer.mid(bodyStart);
    consumed = buffer.size();
    return ParseResult::Complete;
}

}  // namespace

ParseResult parseHttpResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                              HttpResponse& response, qsizetype& consumed)
{
    const ParseResult result = parseBoundedResponse(buffer, connectionClosed, headRequest, response, consumed);
    // Waiting for more is only worth it while the answer can still fit.
    if (result == ParseResult::NeedMore && buffer.size() > kMaxResponseBytes) {
        return ParseResult::Malformed;
    }
    return result;
}

}  // namespace desktop::airplay
