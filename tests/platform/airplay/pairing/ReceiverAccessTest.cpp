// Which way in each kind of receiver asks for, from records like the ones
// real receivers announce.
#include "platform/desktop/airplay/pairing/ReceiverAccess.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::PairingMethod;
using airplay::ReceiverAccess;
using Txt = std::map<std::string, std::string>;

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores only.
struct AccessCase {
    const char* name;
    Txt txt;
    PairingMethod method;
};

class ReceiverAccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(ReceiverAccessTest, ChoosesTheMethod)
{
    const ReceiverAccess access = ReceiverAccess::fromTxt(GetParam().txt);
    EXPECT_EQ(access.method(), GetParam().method);
}

// Features are written as low half, then high half, so bit n of the second number is bit 32 + n of
// the mask: 0x40 is bit 38, and 0x30000 is bits 48 and 49. Among the flags, 0x244 contains 0x200
// and leads to a PIN, 0x44 lacks it, and 0xC4 contains 0x80 and leads to a password. An acl of 1
// outranks the PIN flag in the same record, while 0 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Records, ReceiverAccessTest,
    testing::Values(
        // Announced by real receivers (flags, features).
        AccessCase{"apple_tv_4_tvos_14", {{"flags", "0x244"}, {"features", "0x5A7FDFD5,0x3C155FDE"}, {"model", "AppleTV5,3"}},
                   PairingMethod::HapPin},
        AccessCase{"samsung_tv", {{"flags", "0x244"}, {"features", "0x7F8AD0,0x38BCB46"}}, PairingMethod::HapPin},
        AccessCase{"roku", {{"flags", "0x644"}, {"features", "0x7F8AD0,0x10BCF46"}}, PairingMethod::HapPin},
        // The same Apple TV with access open to everyone: no PIN flag.
        AccessCase{"apple_tv_open", {{"flags", "0x44"}, {"features", "0x5A7FDFD5,0x3C155FDE"}},
                   PairingMethod::HapTransient},
        AccessCase{"airplay2_password", {{"flags", "0xC4"}, {"features", "0x5A7FDFD5,0x3C155FDE"}},
                   PairingMethod::Password},
        // AirPlay 2 path (bit 38) without system or CoreUtils pairing.
        AccessCase{"airplay2_no_pairing", {{"flags", "0x4"}, {"features", "0x1,0x40"}}, PairingMethod::None},
        // Older Apple TVs: the legacy path.
        AccessCase{"apple_tv_3", {{"flags", "0x4"}, {"features", "0x5A7FFFF7,0x1E"}}, PairingMethod::None},
        AccessCase{"apple_tv_3_onscreen_code", {{"flags", "0x8"}, {"features", "0x5A7FFFF7,0x1E"}},
                   PairingMethod::LegacyPin},
        AccessCase{"apple_tv_3_pin_once", {{"sf", "0x200"}, {"features", "0x5A7FFFF7,0x1E"}}, PairingMethod::LegacyPin},
        AccessCase{"legacy_pw_1", {{"pw", "1"}, {"features", "0x5A7FFFF7,0x1E"}}, PairingMethod::Password},
        AccessCase{"legacy_pw_true", {{"PW", "TRUE"}, {"features", "0x5A7FFFF7"}}, PairingMethod::Password},
        AccessCase{"legacy_flag_0x80", {{"flags", "0x80"}, {"features", "0x1"}}, PairingMethod::Password},
        AccessCase{"legacy_pw_0", {{"pw", "0"}, {"features", "0x1"}}, PairingMethod::None},
        // Audio only: no URL playback, whatever else it says.
        AccessCase{"homepod_audio_only", {{"flags", "0x18644"}, {"features", "0x4A7FCA00,0xBC354BD0"}},
                   PairingMethod::NoUrlPlayback},
        AccessCase{"raop_ft_key_audio", {{"ft", "0x4A7FFFF6"}}, PairingMethod::NoUrlPlayback},
        // Video through bit 49 only.
        AccessCase{"video_v2_only", {{"flags", "0x4"}, {"features", "0x0,0x30000"}}, PairingMethod::HapTransient},
        AccessCase{"access_controlled", {{"flags", "0x244"}, {"features", "0x5A7FDFD5,0x3C155FDE"}, {"acl", "1"}},
                   PairingMethod::AccessControlled},
        AccessCase{"acl_0", {{"flags", "0x44"}, {"features", "0x5A7FDFD5,0x3C155FDE"}, {"acl", "0"}},
                   PairingMethod::HapTransient},
        AccessCase{"malformed_features", {{"features", "0x1,zz"}}, PairingMethod::NoUrlPlayback},
        AccessCase{"empty", {}, PairingMethod::NoUrlPlayback}),
    [](const testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

// The features mask as the way in reads it: one or two 32-bit halves, in
// hex with or without 0x; anything malformed counts as no features at all.
TEST(ReceiverAccess, ReadsTheFeaturesMask)
{
    // The first row works out as 0x1E shifted left by 32, or'ed with 0x5A7FFFF7, giving
    // 0x1E5A7FFFF7. "77" is read as hex, so it means 119. Keys match in either case, and ft stands
    // in for features. A trailing comma spoils the whole value instead of leaving the first half.
    struct {
        Txt txt;
        std::uint64_t features;
    } const cases[] = {
        {{{"features", "0x5A7FFFF7,0x1E"}, {"flags", "0x44"}}, 0x1E5A7FFFF7ULL},
        {{{"features", "0x5A7FFFF7"}}, 0x5A7FFFF7ULL},
        {{{"features", "0x4A7FFFF6,0x1E"}}, 0x1E4A7FFFF6ULL},
        {{{"features", "77"}}, 0x77},
        {{{"Features", "0x1"}, {"PW", "TRUE"}}, 0x1},
        {{{"ft", "0x4A7FFFF6"}}, 0x4A7FFFF6ULL},
        {{{"features", "nonsense"}}, 0},
        {{{"features", "0x1,"}}, 0},
        {{{"features", "0x1FFFFFFFF"}}, 0},  // a half wider than 32 bits
        {{}, 0},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ReceiverAccess::fromTxt(testCase.txt).features(), testCase.features);
    }
}

// Builds an /info reply in either plist encoding. Here features is a single 64-bit integer, not
// the two comma-separated halves of the record, so the high half comes first in the hex literals
// below.
std::vector<std::uint8_t> infoPlist(std::uint64_t features, std::uint64_t statusFlags, bool binary)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "features", plist_new_uint(features));
    plist_dict_set_item(root, "statusFlags", plist_new_uint(statusFlags));
    char* data = nullptr;
    std::uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &data, &length);
    } else {
        plist_to_xml(root, &data, &length);
    }
    // The bytes are copied out before the buffer is released, and the release function has to
    // match the encoding that allocated it.
    std::vector<std::uint8_t> bytes(data, data + length);
    if (binary) {
        plist_to_bin_free(data);
    } else {
        plist_to_xml_free(data);
    }
    plist_free(root);
    return bytes;
}

TEST(ReceiverAccess, InfoFillsWhatTheRecordLacks)
{
    // Both encodings must lead to the same decisions.
    for (const bool binary : {true, false}) {
        // A record without flags: /info's statusFlags decide.
        ReceiverAccess access = ReceiverAccess::fromTxt({{"features", "0x5A7FDFD5,0x3C155FDE"}});
        EXPECT_TRUE(access.needsInfo());
        // Without flags the method is only provisional. The features given by /info below equal
        // those of the record, so the move to HapPin comes from statusFlags 0x244 alone.
        EXPECT_EQ(access.method(), PairingMethod::HapTransient);
        ASSERT_TRUE(access.completeFromInfo(infoPlist(0x3C155FDE5A7FDFD5ULL, 0x244, binary)));
        EXPECT_EQ(access.method(), PairingMethod::HapPin);

        // What the record says wins over /info.
        ReceiverAccess announced = ReceiverAccess::fromTxt({{"features", "0x5A7FFFF7,0x1E"}, {"flags", "0x4"}});
        EXPECT_FALSE(announced.needsInfo());
        // The call succeeds even though nothing was needed, but the announced values stay. Had
        // /info replaced them, its 0x244 would have given HapPin instead of None.
        ASSERT_TRUE(announced.completeFromInfo(infoPlist(0x3C155FDE5A7FDFD5ULL, 0x244, binary)));
        EXPECT_EQ(announced.method(), PairingMethod::None);

        // No record at all.
        ReceiverAccess nothing = ReceiverAccess::fromTxt({});
        // The shift binds tighter than the or, so 0x10BCF46 becomes the high half and 0x7F8AD0 the
        // low one. These are the values of the roku record above, and the outcome must be the same
        // as when they are announced.
        ASSERT_TRUE(nothing.completeFromInfo(infoPlist(0x7F8AD0ULL | 0x10BCF46ULL << 32, 0x644, binary)));
        EXPECT_EQ(nothing.method(), PairingMethod::HapPin);
    }
    ReceiverAccess access = ReceiverAccess::fromTxt({});
    const std::string junk = "not a property list";
    // Unreadable or empty input must be reported as false, so a caller can tell it from a reply
    // that was taken in.
    EXPECT_FALSE(access.completeFromInfo(airplay::asBytes(junk)));
    EXPECT_FALSE(access.completeFromInfo({}));
}

}  // namespace
