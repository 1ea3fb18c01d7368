// What a receiver's pairing answers are made of: TLV8 bodies. Decoding must
// never read past the input, and whatever decodes must encode and decode
// again to the same items.
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <cstddef>
#include <cstdint>

using namespace desktop;
using namespace desktop::airplay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    const std::optional<airplay::Tlv8> decoded = airplay::Tlv8::decode(airplay::ByteView(bytes, length));
    if (!decoded) {
        return 0;
    }
    const std::optional<airplay::Tlv8> again = airplay::Tlv8::decode(decoded->encode());
    if (!again) {
        __builtin_trap();
    }
    // Items of one type in a row come back as they were, separators apart.
    std::vector<const airplay::Tlv8::Item*> first;
    std::vector<const airplay::Tlv8::Item*> second;
    for (const auto& item : decoded->items()) {
        if (item.type != airplay::Tlv8::Separator || !item.value.empty()) {
            first.push_back(&item);
        }
    }
    for (const auto& item : again->items()) {
        if (item.type != airplay::Tlv8::Separator || !item.value.empty()) {
            second.push_back(&item);
        }
    }
    if (first.size() != second.size()) {
        __builtin_trap();
    }
    for (std::size_t index = 0; index < first.size(); ++index) {
        if (first[index]->type != second[index]->type || first[index]->value != second[index]->value) {
            __builtin_trap();
        }
    }
    (void)decoded->number(airplay::Tlv8::BackOff);
    return 0;
}
