#pragma once

// An HTTP or RTSP answer from a receiver, and the tolerant parser that reads
// it from what has arrived on the connection. Plain values; no I/O.

#include "platform/desktop/airplay/protocol/HeaderFields.h"
#include "platform/desktop/airplay/protocol/ParseResult.h"

#include <QByteArray>

#include <string>

namespace desktop::airplay {

struct HttpResponse {
    int status = 0;
    HeaderFields headers;  // names in lower case
    QByteArray body;

    std::string header(const std::string& lowerCaseName) const { return headerValue(headers, lowerCaseName); }
};

// The most a response may take, head and body: receivers answer with small
// property lists, and one that sends more is not a receiver we can use. Past
// it the answer is Malformed, so that what a peer sends cannot make our
// buffer grow without bound.
constexpr qsizetype kMaxResponseBytes = 2 * 1024 * 1024;

// Parses one response from the start of `buffer`, tolerantly: lines may end
// in CRLF or a bare LF; chunked bodies are joined. Without Content-Length or
// chunking, the answer ends with its head, as RTSP has it and as receivers
// answer on the AirPlay port whatever the status line says (a bare "200 OK"
// with a Server header, the connection kept); only an answer that says the
// connection closes after it (Connection: close, or HTTP/1.0 without
// keep-alive) has a body that runs to the end of the connection
// (`connectionClosed`). An answer to HEAD (`headRequest`), and a 1xx, 204 or
// 304, has no body. On Complete, `consumed` is the length used. Answers
// larger than kMaxResponseBytes, and heads that have not ended within
// 64 KiB, are Malformed.
ParseResult parseHttpResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                              HttpResponse& response, qsizetype& consumed);

}  // namespace desktop::airplay
