#pragma once

// What came of one ReceiverRequest: the receiver's answer, or why there is
// none. Plain value.

#include "platform/desktop/airplay/protocol/HttpResponse.h"

namespace desktop::airplay {

struct ReceiverAnswer {
    enum class Failure {
        None,       // `response` is the receiver's answer
        Timeout,    // no whole answer within the request's deadline
        Refused,    // no connection could be made
        Closed,     // the connection ended before the answer
        Malformed,  // an answer we cannot read
    };
    Failure failure = Failure::None;
    HttpResponse response;

    // Answered with a 2xx status.
    bool succeeded() const { return failure == Failure::None && response.status >= 200 && response.status < 300; }
};

}  // namespace desktop::airplay
