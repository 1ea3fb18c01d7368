#pragma once

// Property lists as receivers send and take them, through libplist: binary
// (what we send) or XML (what some receivers answer), always a dictionary at
// the root. Owned nodes free themselves; members are read only when they have
// the type asked for. Plain functions; no I/O; one thread at a time per node.

#include "platform/desktop/airplay/crypto/Bytes.h"

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace desktop::airplay {

// The content type of a binary property list body.
inline constexpr const char* binaryPropertyListType = "application/x-apple-binary-plist";

// The most a receiver's property list answer may take: far more than any
// sends, and a bound on what a peer can make libplist read.
inline constexpr std::size_t largestPropertyList = 1024 * 1024;

// A node and everything under it, freed with it.
using Plist = std::unique_ptr<void, void (*)(plist_t)>;

[[nodiscard]] Plist newDictionary();

// The property list in `bytes`, binary or XML, when it has a dictionary at
// its root; null when it has not, or when `bytes` is empty or longer than
// `largest`.
[[nodiscard]] Plist parseDictionary(ByteView bytes, std::size_t largest);

// The binary form of `root`; empty on failure.
[[nodiscard]] Bytes toBinary(plist_t root);

// Members of `dictionary`; nothing when absent or of another type.
// A real, or an unsigned integer as a real.
std::optional<double> realMember(plist_t dictionary, const char* key);
// An unsigned integer, or a real cut to an integer.
std::optional<std::int64_t> integerMember(plist_t dictionary, const char* key);
// An unsigned integer only.
std::optional<std::uint64_t> unsignedMember(plist_t dictionary, const char* key);
std::optional<Bytes> dataMember(plist_t dictionary, const char* key);

// `value` as UTF-8, up to its first NUL.
void setString(plist_t dictionary, const char* key, const std::string& value);
void setData(plist_t dictionary, const char* key, ByteView value);

}  // namespace desktop::airplay
