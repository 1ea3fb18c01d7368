#pragma once

#include "platform/NSFileHandle.h"

#include <cstddef>
#include <optional>
#include <string>

// The launch request, as the parent writes it to standard input:
// {"url": "https://…", "time": 42.5}
struct Request {
    std::string url;
    double time = 0;
};

// Longest accepted input, in raw bytes, whitespace included.
inline constexpr std::size_t kMaximumRequestLength = 16384;

// Decodes one request from the whole input. None for anything that is not one
// strict JSON object with a string "url" and a number "time".
[[nodiscard]] std::optional<Request> decodeRequest(const NSData& input);

// The intake stage: reads standard input to its end and decodes it. None when
// the input is longer than kMaximumRequestLength, cannot be read, or does not
// decode. Blocks until the parent closes the input.
[[nodiscard]] std::optional<Request> readRequest();
