#pragma once

// One request to a receiver as ReceiverConnection writes it: the request
// line, then Host (HTTP only) and Content-Length, then the headers as given,
// then the body. Plain value.

#include <QByteArray>
#include <QList>

namespace desktop::airplay {

struct ReceiverRequest {
    QByteArray method;
    QByteArray target;  // a path (with its query) or an rtsp:// address
    QByteArray protocol = "HTTP/1.1";
    QList<QByteArray> headers;  // sent as given, after Host (HTTP) and Content-Length
    QByteArray body;
};

}  // namespace desktop::airplay
