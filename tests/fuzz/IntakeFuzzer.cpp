// The whole intake, from the bytes a parent writes to the verdict: rejected,
// or accepted with the address and the start position the player gets. Any
// crash, sanitizer report or broken promise below is a finding.
#include "request/PlaybackTarget.h"
#include "request/Request.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    if (length > kMaximumRequestLength) {
        return 0;  // refused before decoding, as the intake does
    }
    const NSData input{std::string(reinterpret_cast<const char*>(bytes), length)};
    const auto request = decodeRequest(input);
    if (!request) {
        return 0;
    }
    const auto target = checkPlaybackTarget(*request);
    if (!target) {
        return 0;
    }
    // What an accepted request promises the player.
    require(target->address.scheme() == "https");
    require(target->address.host().has_value() && !target->address.host()->empty());
    require(!target->address.user().has_value());
    require(!target->address.password().has_value());
    require(target->address.absoluteString() == request->url);
    require(std::isfinite(target->startPosition));
    require(target->startPosition >= 0);
    const CMTime time = mediaTimeForStartPosition(target->startPosition);
    require((time.flags & kCMTimeFlags_Valid) != 0);
    require(time.value >= 0);
    require(time.timescale == 600);
    return 0;
}
