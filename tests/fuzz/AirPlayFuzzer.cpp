// What an AirPlay receiver on the network sends back, taken apart as the
// router does: the HTTP response (tolerant parsing), then its body as playback
// information (binary or XML property list, or text/parameters), and a
// password challenge. Receivers are peers we do not control.
#include "airplay/AirPlayProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    for (const bool closed : {false, true}) {
        airplay::HttpResponse response;
        qsizetype consumed = 0;
        if (airplay::parseHttpResponse(data, closed, false, response, consumed) == airplay::ParseResult::Complete) {
            if (consumed < 0 || consumed > data.size()) {
                __builtin_trap();
            }
            (void)airplay::parsePlaybackInfo(response.body, response.header("content-type"));
            (void)airplay::digestAuthorization(response.header("www-authenticate"), "POST", "/play", "AirPlay",
                                               "password", "0a4f113b");
        }
    }
    (void)airplay::parsePlaybackInfo(data, "application/x-apple-binary-plist");
    (void)airplay::parsePlaybackInfo(data, "text/parameters");
    return 0;
}
