#include "request/Request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

struct DecodingCase {
    const char* name;
    std::string input;
    std::optional<Request> expected;  // none: rejected
};

Request accepted(std::string url, double time)
{
    return Request{std::move(url), time};
}

const std::string kURL = "https://media.example/clip.mp4";
const std::string kValid = R"({"url": "https://media.example/clip.mp4", "time": 42.5})";

std::vector<DecodingCase> decodingCases()
{
    using namespace std::string_literals;
    return {
        {"plain", kValid, accepted(kURL, 42.5)},
        {"members_in_other_order", R"({"time": 42.5, "url": "https://media.example/clip.mp4"})", accepted(kURL, 42.5)},
        {"integer_time", R"({"url": "u", "time": 42})", accepted("u", 42.0)},
        {"negative_integer_time", R"({"url": "u", "time": -3})", accepted("u", -3.0)},
        {"exponent_time", R"({"url": "u", "time": 1e2})", accepted("u", 100.0)},
        {"negative_zero_time", R"({"url": "u", "time": -0.0})", accepted("u", -0.0)},
        {"empty_url_passes_intake", R"({"url": "", "time": 0})", accepted("", 0.0)},
        {"escapes_in_url", R"({"url": "https:\/\/a\u002Eexample\/x", "time": 1})", accepted("https://a.example/x", 1.0)},
        {"escaped_member_names", R"({"\u0075rl": "u", "ti\u006De": 1})", accepted("u", 1.0)},
        {"whitespace_around", " \t\r\n" + kValid + " \n\t ", accepted(kURL, 42.5)},
        {"ignored_members_of_every_kind",
         R"({"a": null, "b": true, "c": [1, [2, {"url": 5}]], "d": {"time": "x"}, "url": "u", "e": "s", "time": 2, "f": -1.5e-3})",
         accepted("u", 2.0)},
        {"capitalised_names_are_other_names", R"({"URL": "u", "Time": 1, "url": "v", "time": 3})", accepted("v", 3.0)},
        {"nested_deeper_than_common_limits", R"({"url": "u", "time": 1, "deep": )" + std::string(500, '[') + std::string(500, ']') + "}",
         accepted("u", 1.0)},
        {"largest_finite_double", R"({"url": "u", "time": 1.7976931348623157e308})", accepted("u", std::numeric_limits<double>::max())},
        {"smallest_subnormal", R"({"url": "u", "time": 5e-324})", accepted("u", std::numeric_limits<double>::denorm_min())},
        // Correctly rounded: the nearest double to 0.1 + one ulp's worth of digits.
        {"long_mantissa_rounds_to_nearest", R"({"url": "u", "time": 0.30000000000000004})", accepted("u", 0.1 + 0.2)},
        {"huge_integer", R"({"url": "u", "time": 123456789012345678901234567890})", accepted("u", 1.2345678901234568e29)},
        {"unicode_url_text", R"({"url": "https://h/\u00e9\ud83d\ude00", "time": 0})", accepted("https://h/\xC3\xA9\xF0\x9F\x98\x80", 0.0)},

        {"empty_input", "", std::nullopt},
        {"only_whitespace", "   \n", std::nullopt},
        {"top_level_array", "[" + kValid + "]", std::nullopt},
        {"top_level_string", R"("https://media.example/clip.mp4")", std::nullopt},
        {"top_level_number", "42.5", std::nullopt},
        {"top_level_null", "null", std::nullopt},
        {"top_level_true", "true", std::nullopt},
        {"second_object_after", kValid + kValid, std::nullopt},
        {"garbage_after", kValid + " x", std::nullopt},
        {"cut_off", R"({"url": "u", "time": 4)", std::nullopt},
        {"trailing_comma", R"({"url": "u", "time": 1,})", std::nullopt},
        {"comment", R"({"url": "u", /* c */ "time": 1})", std::nullopt},
        {"line_comment", "{\"url\": \"u\", \"time\": 1} // c", std::nullopt},
        {"single_quotes", R"({'url': 'u', 'time': 1})", std::nullopt},
        {"unquoted_names", R"({url: "u", time: 1})", std::nullopt},
        {"syntax_error_in_ignored_member", R"({"url": "u", "time": 1, "x": [1,]})", std::nullopt},
        {"leading_plus", R"({"url": "u", "time": +1})", std::nullopt},
        {"leading_zero", R"({"url": "u", "time": 01})", std::nullopt},
        {"bare_dot", R"({"url": "u", "time": .5})", std::nullopt},
        {"infinity_word", R"({"url": "u", "time": Infinity})", std::nullopt},
        {"nan_word", R"({"url": "u", "time": NaN})", std::nullopt},
        {"control_character_in_string", "{\"url\": \"a\nb\", \"time\": 1}", std::nullopt},
        {"invalid_utf8_in_string", "{\"url\": \"\xC3\x28\", \"time\": 1}", std::nullopt},
        {"invalid_utf8_in_ignored_member", "{\"url\": \"u\", \"time\": 1, \"x\": \"\xFF\"}", std::nullopt},
        {"byte_order_mark", "\xEF\xBB\xBF" + kValid, std::nullopt},
        {"nul_byte_after", kValid + "\0"s, std::nullopt},

        {"time_missing", R"({"url": "u"})", std::nullopt},
        {"time_null", R"({"url": "u", "time": null})", std::nullopt},
        {"time_string_digits", R"({"url": "u", "time": "42.5"})", std::nullopt},
        {"time_string_infinity", R"({"url": "u", "time": "inf"})", std::nullopt},
        {"time_true", R"({"url": "u", "time": true})", std::nullopt},
        {"time_false", R"({"url": "u", "time": false})", std::nullopt},
        {"time_array", R"({"url": "u", "time": [1]})", std::nullopt},
        {"time_object", R"({"url": "u", "time": {}})", std::nullopt},
        {"url_missing", R"({"time": 1})", std::nullopt},
        {"url_null", R"({"url": null, "time": 1})", std::nullopt},
        {"url_number", R"({"url": 5, "time": 1})", std::nullopt},
        {"url_array", R"({"url": ["u"], "time": 1})", std::nullopt},
        {"url_in_capitals_only", R"({"URL": "u", "time": 1})", std::nullopt},
        {"name_with_trailing_space", R"({"url ": "u", "time": 1})", std::nullopt},
        {"name_with_nul", R"({"url\u0000": "u", "time": 1})", std::nullopt},
        {"duplicate_url", R"({"url": "https://a/", "url": "https://b/", "time": 1})", std::nullopt},
        {"duplicate_time", R"({"url": "u", "time": 1, "time": 2})", std::nullopt},
        {"empty_object", "{}", std::nullopt},
    };
}

class RequestDecodingTest : public testing::TestWithParam<DecodingCase> {};

TEST_P(RequestDecodingTest, DecodesOrRejects)
{
    const DecodingCase& testCase = GetParam();
    const auto request = decodeRequest(NSData{testCase.input});
    ASSERT_EQ(request.has_value(), testCase.expected.has_value());
    if (request) {
        EXPECT_EQ(request->url, testCase.expected->url);
        // Bit for bit: negative zero must stay negative zero.
        EXPECT_EQ(std::signbit(request->time), std::signbit(testCase.expected->time));
        EXPECT_EQ(request->time, testCase.expected->time);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RequestDecodingTest, testing::ValuesIn(decodingCases()),
                         [](const testing::TestParamInfo<DecodingCase>& info) { return info.param.name; });

TEST(RequestDecoding, NumbersBeyondDoubleRangeReadAsInfinityOrZero)
{
    const auto huge = decodeRequest(NSData{R"({"url": "u", "time": 1e400})"});
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(std::isinf(huge->time));
    EXPECT_GT(huge->time, 0);

    const auto negativeHuge = decodeRequest(NSData{R"({"url": "u", "time": -1e400})"});
    ASSERT_TRUE(negativeHuge.has_value());
    EXPECT_TRUE(std::isinf(negativeHuge->time));
    EXPECT_LT(negativeHuge->time, 0);

    const auto tiny = decodeRequest(NSData{R"({"url": "u", "time": 1e-400})"});
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->time, 0.0);
}

}  // namespace
