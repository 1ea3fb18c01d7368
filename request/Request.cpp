#include "request/Request.h"

#include "platform/JSONDecoder.h"

std::optional<Request> decodeRequest(const NSData& input)
{
    const JSONDecoder decoder;
    const auto container = decoder.container(input, {"url", "time"});
    if (!container) {
        return std::nullopt;
    }
    auto url = container->decodeString("url");
    if (!url) {
        return std::nullopt;
    }
    const auto time = container->decodeDouble("time");
    if (!time) {
        return std::nullopt;
    }
    return Request{std::move(*url), *time};
}

std::optional<Request> readRequest()
{
    // One byte over the limit is enough to tell an over-long input; the rest is
    // drained unkept, so a parent writing gigabytes costs no memory.
    const auto input = NSFileHandle::fileHandleWithStandardInput().readDataToEndOfFile(kMaximumRequestLength + 1);
    if (!input || input->length() > kMaximumRequestLength) {
        return std::nullopt;
    }
    return decodeRequest(*input);
}
