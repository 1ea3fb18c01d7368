/*
 * Builds a one-entry dictionary and serialises it to binary.
 */
#include "platform/desktop/airplay/protocol/SetPropertyRequest.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

namespace desktop::airplay {

QByteArray encodePropertyValue(std::uint64_t value)
{
    const Plist dictionary = newDictionary();
    // The dictionary takes over the new node, so freeing the dictionary frees both.
    plist_dict_set_item(dictionary.get(), "value", plist_new_uint(value));
    return toQByteArray(toBinary(dictionary.get()));
}

}  // namespace desktop::airplay
