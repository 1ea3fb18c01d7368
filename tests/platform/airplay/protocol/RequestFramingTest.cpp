// The choice of framing for the requests that open a session: one fallback
// on a 404 or on silence, never more, and an answer settles it.
#include "platform/desktop/airplay/protocol/RequestFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Framing;
using airplay::RequestFraming;

struct Outcome {
    bool answered;
    int status;
    bool fallsBack;  // the request is to go again, in the other framing
    Framing then;    // the framing for the next request
};

struct FramingCase {
    const char* name;
    Framing first;
    std::vector<Outcome> outcomes;
    bool confirmed;  // at the end
};

class RequestFramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(RequestFramingTest, FallsBackOnceAndSettlesOnAnAnswer)
{
    const FramingCase& example = GetParam();
    RequestFraming framing(example.first);
    for (std::size_t step = 0; step < example.outcomes.size(); ++step) {
        const Outcome& outcome = example.outcomes[step];
        EXPECT_EQ(framing.fallBackAfter(outcome.answered, outcome.status), outcome.fallsBack) << "step " << step;
        EXPECT_EQ(framing.framing(), outcome.then) << "step " << step;
    }
    EXPECT_EQ(framing.confirmed(), example.confirmed);
}

constexpr Framing http = Framing::Http;
constexpr Framing rtsp = Framing::Rtsp;

INSTANTIATE_TEST_SUITE_P(
    Table, RequestFramingTest,
    testing::Values(
        FramingCase{"taken_at_once", http, {{true, 200, false, http}, {true, 404, false, http}}, true},
        // A refusal of the request itself is an answer in this framing.
        FramingCase{"refused_otherwise_is_an_answer", rtsp, {{true, 470, false, rtsp}, {true, 404, false, rtsp}}, true},
        FramingCase{"not_found_then_taken", http, {{true, 404, true, rtsp}, {true, 200, false, rtsp}}, true},
        FramingCase{"silence_then_taken", rtsp, {{false, 0, true, http}, {true, 200, false, http}}, true},
        FramingCase{"refused_in_both", http,
                    {{true, 404, true, rtsp}, {true, 404, false, rtsp}, {false, 0, false, rtsp}}, false},
        FramingCase{"silent_in_both", rtsp, {{false, 0, true, http}, {false, 0, false, http}}, false},
        FramingCase{"settled_then_silent", http, {{true, 200, false, http}, {false, 0, false, http}}, true}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(RequestFramingMemory, ARememberedChoiceIsTheReceiversAlone)
{
    // The memory lasts as long as the process: a name of this run's own.
    static int run = 0;
    const std::string den = "Den" + std::to_string(++run) + "@127.0.0.1:";
    EXPECT_EQ(RequestFraming::remembered(den + "7000"), std::nullopt);
    RequestFraming::remember(den + "7000", rtsp);
    EXPECT_EQ(RequestFraming::remembered(den + "7000"), rtsp);
    EXPECT_EQ(RequestFraming::remembered(den + "7001"), std::nullopt);
    RequestFraming::remember(den + "7000", http);
    EXPECT_EQ(RequestFraming::remembered(den + "7000"), http);
}

}  // namespace
