/*
 * Reduces a receiver's announcement to one pairing method. fromTxt() folds the TXT keys to lower
 * case and parses the hex fields, leaving a field empty when it is absent or malformed;
 * completeFromInfo() then fills just the empty ones from the /info dictionary. method() counts a
 * field that is still empty as 0, so a receiver whose features are unknown comes out as
 * NoUrlPlayback. When needsInfo() is true, completeFromInfo() therefore has to run before method()
 * is relied on.
 */
#include "platform/desktop/airplay/pairing/ReceiverAccess.h"

#include "platform/desktop/airplay/protocol/AsciiText.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

#include <charconv>

namespace desktop::airplay {

namespace {

constexpr std::uint64_t bit(int index)
{
    // The 1 must be 64 bits wide: the indexes used here go up to 49, past the width of an int.
    return std::uint64_t{1} << index;
}

constexpr std::uint64_t videoV1 = bit(0);
constexpr std::uint64_t videoV2 = bit(49);
constexpr std::uint64_t unifiedMediaControl = bit(38);
constexpr std::uint64_t systemPairing = bit(43);
constexpr std::uint64_t coreUtilsPairing = bit(48);
constexpr std::uint64_t pinEachTime = 0x8;
constexpr std::uint64_t pinOnce = 0x200;
constexpr std::uint64_t passwordRequired = 0x80;

// Takes the whole text or nothing: trailing characters, a sign or a value over 64 bits give
// nullopt. A bare "0x" fails too, since its prefix is not cut and parsing stops at the x.
std::optional<std::uint64_t> hex(std::string text)
{
    text = trimmed(text, " \t");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "0xLOW" or "0xLOW,0xHIGH".
std::optional<std::uint64_t> parseFeatures(const std::string& text)
{
    const auto comma = text.find(',');
    const auto low = hex(text.substr(0, comma));
    // Each half is limited to 32 bits, so the two cannot overlap when joined; this holds for a
    // lone value too.
    if (!low || *low > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    if (comma == std::string::npos) {
        return low;
    }
    const auto high = hex(text.substr(comma + 1));
    if (!high || *high > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    // "0x1,0x40" gives 0x4000000001: bit 0 from the low word, and bit 6 of the high word becomes
    // bit 38.
    return *high << 32 | *low;
}

}  // namespace

ReceiverAccess ReceiverAccess::fromTxt(const std::map<std::string, std::string>& txt)
{
    std::map<std::string, std::string> keys;
    for (const auto& [key, value] : txt) {
        // emplace() keeps the first entry when two keys differ only in case.
        keys.emplace(lowerCase(key), value);
    }
    // The second name counts only when the first is absent, so a malformed `features` is not
    // rescued by `ft`.
    const auto find = [&](const char* first, const char* second = nullptr) -> std::optional<std::string> {
        auto found = keys.find(first);
        if (found == keys.end() && second != nullptr) {
            found = keys.find(second);
        }
        return found == keys.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    ReceiverAccess access;
    if (const auto text = find("features", "ft")) {
        access.features_ = parseFeatures(*text);
    }
    if (const auto text = find("flags", "sf")) {
        access.statusFlags_ = hex(*text);
    }
    const std::string password = lowerCase(trimmed(find("pw").value_or(""), " \t"));
    access.passwordFlag_ = password == "1" || password == "true";
    access.accessControl_ = trimmed(find("acl").value_or(""), " \t") == "1";
    return access;
}

bool ReceiverAccess::completeFromInfo(ByteView infoPlist)
{
    const Plist root = parseDictionary(infoPlist, largestPropertyList);
    if (root == nullptr) {
        return false;
    }
    // A value already parsed from the TXT record wins over the one in /info.
    if (!features_) {
        features_ = unsignedMember(root.get(), "features");
    }
    if (!statusFlags_) {
        statusFlags_ = unsignedMember(root.get(), "statusFlags");
    }
    return true;
}

bool ReceiverAccess::playsUrls() const
{
    return (features() & (videoV1 | videoV2)) != 0;
}

PairingMethod ReceiverAccess::method() const
{
    if (!playsUrls()) {
        return PairingMethod::NoUrlPlayback;
    }
    if (accessControl_) {
        return PairingMethod::AccessControlled;
    }
    const std::uint64_t flags = statusFlags();
    const bool pin = (flags & (pinEachTime | pinOnce)) != 0;
    const bool password = passwordFlag_ || (flags & passwordRequired) != 0;
    // Within either branch a PIN outranks a password: flags 0x88 with bit 38 set give HapPin. Bit
    // 38 alone, with no flags and no `pw`, gives None, while bit 48 alone is enough for
    // HapTransient.
    if ((features() & (unifiedMediaControl | coreUtilsPairing)) != 0) {
        if (pin) {
            return PairingMethod::HapPin;
        }
        if (password) {
            return PairingMethod::Password;
        }
        if ((features() & (systemPairing | coreUtilsPairing)) != 0) {
            return PairingMethod::HapTransient;
        }
        return PairingMethod::None;
    }
    if (pin) {
        return PairingMethod::LegacyPin;
    }
    return password ? PairingMethod::Password : PairingMethod::None;
}

}  // namespace desktop::airplay
