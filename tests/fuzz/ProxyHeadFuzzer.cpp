// The head of a request to the engine's proxy, as any local program could
// send it before it has shown the secret: where the head ends, then its
// request line, CONNECT target and credentials. The properties the proxy
// relies on are checked: the head found lies within what was given, a
// target has a host and a port, and only the exact credentials pass.
#include "platform/desktop/stream/ProxyRequestHead.h"

#include <cstddef>
#include <cstdint>

using namespace desktop;

namespace {

const QByteArray credentials = "tormalune:00112233445566778899aabbccddeeff";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    const std::optional<qsizetype> headLength = ProxyRequestHead::length(data);
    if (headLength && (*headLength < 4 || *headLength > data.size())) {
        __builtin_trap();
    }
    const ProxyRequestHead head = ProxyRequestHead::parse(headLength ? data.left(*headLength) : data);
    if (const std::optional<ProxyRequestHead::Target> target = head.tunnelTarget()) {
        if (!head.isTunnel() || target->host.isEmpty() || target->port == 0) {
            __builtin_trap();
        }
    }
    if (head.authorises(credentials) && !data.toLower().contains("basic " + credentials.toBase64().toLower())) {
        __builtin_trap();
    }
    return 0;
}
