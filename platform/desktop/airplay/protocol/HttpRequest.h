#pragma once

// One request as a receiver sends it to us (on the event connection): the
// request line, header fields and a body of Content-Length bytes (none
// without one), and the parser that reads it from what has arrived. Plain
// values; no I/O.

#include "platform/desktop/airplay/protocol/HeaderFields.h"
#include "platform/desktop/airplay/protocol/ParseResult.h"

#include <QByteArray>

#include <string>

namespace desktop::airplay {

struct HttpRequest {
    std::string method;
    std::string target;
    std::string protocol;
    HeaderFields headers;  // names in lower case
    QByteArray body;

    std::string header(const std::string& lowerCaseName) const { return headerValue(headers, lowerCaseName); }
};

// Parses one request from the start of `buffer`: a request line of three
// parts, the last an RTSP/ or HTTP/ version, and a head that ends with an
// empty line (CRLF only). On Complete,
// `consumed` is the length used. Heads that have not ended within 64 KiB, and
// bodies over 1 MiB, are Malformed.
ParseResult parseHttpRequest(const QByteArray& buffer, HttpRequest& request, qsizetype& consumed);

}  // namespace desktop::airplay
