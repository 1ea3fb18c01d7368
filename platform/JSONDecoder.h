#pragma once

#include "platform/NSFileHandle.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The top-level members of a decoded JSON object that were asked for by name.
class KeyedDecodingContainer {
public:
    struct Null {};
    struct OtherKind {};  // true, false, an array or an object
    using Value = std::variant<Null, OtherKind, std::string, double>;

    // None when the member is missing, null or not a string.
    [[nodiscard]] std::optional<std::string> decodeString(std::string_view key) const;
    // None when the member is missing, null or not a number.
    [[nodiscard]] std::optional<double> decodeDouble(std::string_view key) const;

    std::map<std::string, Value, std::less<>> members;
};

// A strict JSON decoder: one RFC 8259 text in UTF-8 and nothing else, with no
// comments, trailing commas or other extensions, nesting limited only by the
// input's length, and numbers read to the nearest double. Member names are
// compared byte for byte after their escapes are resolved. A name asked for
// that occurs twice in the top-level object fails the decoding, so that no
// reader can take a different one of the two values than this one did.
class JSONDecoder {
public:
    // Decodes `data` as one JSON object and collects the members named in
    // `keys`. None when the text is not one valid JSON text, when its value is
    // not an object, or when a key occurs twice.
    [[nodiscard]] std::optional<KeyedDecodingContainer> container(const NSData& data,
                                                                  std::initializer_list<std::string_view> keys) const;
};
