#include "platform/desktop/airplay/protocol/RequestFraming.h"

#include <map>

namespace desktop::airplay {

namespace {

std::map<std::string, Framing>& rememberedFramings()
{
    static std::map<std::string, Framing> framings;
    return framings;
}

}  // namespace

bool RequestFraming::fallBackAfter(bool answered, int status)
{
    // 404 is how a receiver that reads requests by their framing says it has
    // no such request on that path; anything else is an answer to the request.
    if (answered && status != 404) {
        confirmed_ = true;
        return false;
    }
    if (settled()) {
        return false;
    }
    fellBack_ = true;
    framing_ = framing_ == Framing::Http ? Framing::Rtsp : Framing::Http;
    return true;
}

std::optional<Framing> RequestFraming::remembered(const std::string& receiver)
{
    const auto found = rememberedFramings().find(receiver);
    return found == rememberedFramings().end() ? std::nullopt : std::optional<Framing>(found->second);
}

void RequestFraming::remember(const std::string& receiver, Framing framing)
{
    rememberedFramings()[receiver] = framing;
}

}  // namespace desktop::airplay
