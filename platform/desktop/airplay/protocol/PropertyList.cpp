/*
 * Wraps libplist's C calls so that ownership and node types are settled in one place. Trees made
 * or parsed here are held by a Plist, which frees them from the root, while the member functions
 * borrow nodes from a dictionary and return copies of their values. The setters hand each new node
 * over to the dictionary.
 */
#include "platform/desktop/airplay/protocol/PropertyList.h"

#include <cstdlib>

namespace desktop::airplay {

Plist newDictionary()
{
    // The deleter is a plain function pointer, so each Plist has to be given plist_free, even a
    // null one.
    return Plist(plist_new_dict(), &plist_free);
}

Plist parseDictionary(ByteView bytes, std::size_t largest)
{
    // Checked before libplist sees the bytes; with largestPropertyList as the limit, the size also
    // fits the 32-bit length passed below.
    if (bytes.empty() || bytes.size() > largest) {
        return Plist(nullptr, &plist_free);
    }
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &parsed);
    Plist root(parsed, &plist_free);
    // A root of another type, such as an array, is freed here and reported as null.
    if (root != nullptr && plist_get_node_type(root.get()) != PLIST_DICT) {
        root.reset();
    }
    return root;
}

Bytes toBinary(plist_t root)
{
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    Bytes encoded;
    // `data` stays null when encoding fails. Otherwise libplist allocated it, so it is copied and
    // then released with libplist's own function.
    if (data != nullptr) {
        encoded.assign(data, data + length);
        plist_to_bin_free(data);
    }
    return encoded;
}

std::optional<double> realMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // Whole numbers may be stored as integers, so 120 is read as 120.0.
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<double>(value);
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> integerMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<std::int64_t>(value);
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // The cast cuts toward zero: 7.9 gives 7.
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> unsignedMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}

std::optional<Bytes> dataMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_DATA) {
        return std::nullopt;
    }
    char* data = nullptr;
    std::uint64_t length = 0;
    // libplist hands out an allocated copy of the data, which is the caller's to free.
    plist_get_data_val(node, &data, &length);
    Bytes bytes(data, data + length);
    std::free(data);
    return bytes;
}

void setString(plist_t dictionary, const char* key, const std::string& value)
{
    plist_dict_set_item(dictionary, key, plist_new_string(value.c_str()));
}

void setData(plist_t dictionary, const char* key, ByteView value)
{
    // The length is passed along, so zero bytes inside the data are kept, unlike in setString.
    plist_dict_set_item(dictionary, key, plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
}

}  // namespace desktop::airplay
