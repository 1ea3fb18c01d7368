#include "request/PlaybackTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TargetCase {
    const char* name;
    const char* url;
    double time;
    bool accepted;
};

const TargetCase kTargetCases[] = {
    {"https_host_path", "https://media.example/videos/clip.mp4", 42.5, true},
    {"port_query_fragment", "https://media.example:8443/a/b.m3u8?token=x&y=1#t=3", 0, true},
    {"ipv4_host", "https://127.0.0.1/clip.mp4", 0, true},
    {"ipv6_host", "https://[::1]:8443/clip.mp4", 0, true},
    {"host_only", "https://media.example", 0, true},
    {"percent_escapes", "https://media.example/a%20b.mp4", 0, true},
    {"negative_time", "https://h/x", -5, true},
    {"largest_finite_time", "https://h/x", std::numeric_limits<double>::max(), true},
    {"smallest_negative_time", "https://h/x", std::numeric_limits<double>::lowest(), true},
    {"subnormal_time", "https://h/x", std::numeric_limits<double>::denorm_min(), true},

    {"empty_url", "", 0, false},
    {"does_not_parse_space", "https://media.example/a b.mp4", 0, false},
    {"does_not_parse_bad_escape", "https://media.example/%zz", 0, false},
    {"does_not_parse_non_ascii", "https://m\xC3\xA9""dia.example/", 0, false},
    {"bare_path", "/videos/clip.mp4", 0, false},
    {"scheme_relative", "//media.example/clip.mp4", 0, false},
    {"http", "http://media.example/clip.mp4", 0, false},
    {"uppercase_scheme", "HTTPS://media.example/clip.mp4", 0, false},
    {"capitalised_scheme", "Https://media.example/clip.mp4", 0, false},
    {"longer_scheme", "httpss://media.example/clip.mp4", 0, false},
    {"file_scheme", "file:///etc/passwd", 0, false},
    {"leading_space", " https://media.example/clip.mp4", 0, false},
    {"no_authority", "https:media.example/clip.mp4", 0, false},
    {"empty_authority", "https://", 0, false},
    {"empty_host_with_path", "https:///clip.mp4", 0, false},
    {"empty_host_with_port", "https://:443/clip.mp4", 0, false},
    {"user", "https://user@media.example/clip.mp4", 0, false},
    {"user_and_password", "https://user:secret@media.example/clip.mp4", 0, false},
    {"empty_user", "https://@media.example/clip.mp4", 0, false},
    {"password_after_empty_user", "https://:secret@media.example/clip.mp4", 0, false},
    {"empty_user_and_password", "https://:@media.example/clip.mp4", 0, false},
    {"positive_infinity", "https://h/x", kInfinity, false},
    {"negative_infinity", "https://h/x", -kInfinity, false},
    {"nan", "https://h/x", kNaN, false},
    {"negative_nan", "https://h/x", -kNaN, false},
    {"bad_address_and_bad_time", "http://h/x", kNaN, false},
};

class PlaybackTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(PlaybackTargetTest, AcceptsOrRejects)
{
    const TargetCase& testCase = GetParam();
    const auto target = checkPlaybackTarget(Request{testCase.url, testCase.time});
    ASSERT_EQ(target.has_value(), testCase.accepted);
    if (target) {
        // The player gets the very text the request gave.
        EXPECT_EQ(target->address.absoluteString(), testCase.url);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlaybackTargetTest, testing::ValuesIn(kTargetCases),
                         [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST(PlaybackTarget, StartPositionRaisesNegativeTimesToPositiveZero)
{
    struct {
        double time;
        double expected;
        bool expectedNegativeSign;
    } const cases[] = {
        {42.5, 42.5, false},
        {0.0, 0.0, false},
        {-0.0, -0.0, true},  // compares equal to zero, so it stays as it is
        {-5.0, 0.0, false},
        {-std::numeric_limits<double>::denorm_min(), 0.0, false},
        {1e300, 1e300, false},
    };
    for (const auto& testCase : cases) {
        const auto target = checkPlaybackTarget(Request{"https://h/x", testCase.time});
        ASSERT_TRUE(target.has_value()) << testCase.time;
        EXPECT_EQ(target->startPosition, testCase.expected) << testCase.time;
        EXPECT_EQ(std::signbit(target->startPosition), testCase.expectedNegativeSign) << testCase.time;
    }
}

TEST(PlaybackTarget, AddressComponentsAreReportedAsWritten)
{
    const auto url = URL::URLWithString("HtTpS://User:pw@Media.Example:8443/p?q#f");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "HtTpS");
    EXPECT_EQ(url->host(), "Media.Example");
    EXPECT_EQ(url->user(), "User");
    EXPECT_EQ(url->password(), "pw");

    const auto plain = URL::URLWithString("https://media.example/x");
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->user().has_value());
    EXPECT_FALSE(plain->password().has_value());
}

}  // namespace
