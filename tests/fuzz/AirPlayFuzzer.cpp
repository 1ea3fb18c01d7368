// What an AirPlay receiver on the network sends back, taken apart as the
// router does: the HTTP responses one after another on a kept connection
// (tolerant parsing, bodyless answers ending with their head), then each body
// as playback information (binary or XML property list, or text/parameters),
// and a password challenge. Receivers are peers we do not control.
#include "platform/desktop/airplay/protocol/DigestChallenge.h"
#include "platform/desktop/airplay/protocol/HttpResponse.h"
#include "platform/desktop/airplay/protocol/PlaybackInfo.h"

#include <cstddef>
#include <cstdint>

using namespace desktop;
using namespace desktop::airplay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    for (const bool closed : {false, true}) {
        QByteArray rest = data;
        for (;;) {
            airplay::HttpResponse response;
            qsizetype consumed = 0;
            if (airplay::parseHttpResponse(rest, closed, false, response, consumed) != airplay::ParseResult::Complete) {
                break;
            }
            // Every answer uses some of the input, or a kept connection
            // would parse the same bytes for ever.
            if (consumed <= 0 || consumed > rest.size()) {
                __builtin_trap();
            }
            (void)airplay::parsePlaybackInfo(response.body, response.header("content-type"));
            (void)airplay::digestAuthorization(response.header("www-authenticate"), "POST", "/play", "AirPlay",
                                               "password", "0a4f113b");
            rest.remove(0, consumed);
        }
    }
    (void)airplay::parsePlaybackInfo(data, "application/x-apple-binary-plist");
    (void)airplay::parsePlaybackInfo(data, "text/parameters");
    return 0;
}
