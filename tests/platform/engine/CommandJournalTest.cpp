// The journal the engine chains libmpv's commands through, without a core:
// the engine sends the next command from a reply's completion, so a reply
// that runs the wrong completion, runs one twice or is recorded out of turn
// would send the load before its start or a seek before the load.
#include "platform/desktop/engine/CommandJournal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace desktop;

namespace {

TEST(CommandJournal, RecordsEachReplyAsItCameWithWhatWasAsked)
{
    CommandJournal journal;
    const std::uint64_t start = journal.expect("set start", "12.000000");
    const std::uint64_t load = journal.expect("loadfile", "12.000000");
    EXPECT_NE(start, load);
    EXPECT_TRUE(journal.replies().empty()) << "nothing answered yet";
    // libmpv answers in its own order, not necessarily the order asked.
    journal.answered(load, -13);
    journal.answered(start, 0);
    const auto& replies = journal.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].command, "loadfile");
    EXPECT_EQ(replies[0].argument, "12.000000");
    EXPECT_EQ(replies[0].error, -13);
    EXPECT_EQ(replies[1].command, "set start");
    EXPECT_EQ(replies[1].error, 0);
}

TEST(CommandJournal, WhatLibmpvReportsByItselfTakesItsPlaceAmongTheReplies)
{
    CommandJournal journal;
    const std::uint64_t load = journal.expect("loadfile", "5.000000");
    journal.noted("hwdec-current", "no");
    journal.answered(load, 0);
    const auto& replies = journal.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].command, "hwdec-current");
    EXPECT_EQ(replies[0].argument, "no");
    EXPECT_EQ(replies[0].error, 0);
    EXPECT_EQ(replies[1].command, "loadfile");
}

TEST(CommandJournal, EachReplyRunsItsOwnRequestsCompletionOnce)
{
    CommandJournal journal;
    std::vector<std::string> ran;
    const std::uint64_t pause = journal.expect("set pause", "no", [&](int error) {
        ran.push_back("pause " + std::to_string(error));
    });
    const std::uint64_t seek = journal.expect("seek", "3.000000", [&](int error) {
        ran.push_back("seek " + std::to_string(error));
    });
    journal.answered(seek, 0);
    journal.answered(pause, -1);
    // The same id again (a late duplicate) is no longer ours.
    journal.answered(seek, 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"seek 0", "pause -1"}));
    EXPECT_EQ(journal.replies().size(), 2u);
}

TEST(CommandJournal, AReplyToNoRequestOfOursIsLeftAlone)
{
    CommandJournal journal;
    bool ran = false;
    const std::uint64_t id = journal.expect("loadfile", "0.000000", [&](int) { ran = true; });
    // libmpv's own replies, and those to requests sent without a journal entry.
    journal.answered(0, 0);
    journal.answered(id + 1, 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(journal.replies().empty());
    journal.answered(id, 0);
    EXPECT_TRUE(ran);
}

// As the engine does it: the start's completion sends the load, whose reply
// may come before the start's completion has returned.
TEST(CommandJournal, ACompletionMaySendTheNextRequestAndSeeItAnswered)
{
    CommandJournal journal;
    std::uint64_t start = 0;
    std::vector<std::string> ran;
    start = journal.expect("set start", "5.000000", [&](int) {
        ran.push_back("start");
        // Its own id again, from inside its completion: already done.
        journal.answered(start, 0);
        const std::uint64_t load = journal.expect("loadfile", "5.000000", [&](int error) {
            ran.push_back("load " + std::to_string(error));
        });
        EXPECT_NE(load, start);
        journal.answered(load, 0);
    });
    journal.answered(start, 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"start", "load 0"}));
    const auto& replies = journal.replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].command, "set start");
    EXPECT_EQ(replies[1].command, "loadfile");
}

// A long session must not grow the journal without end; what it keeps is the
// latest replies, in order, and every completion still runs.
TEST(CommandJournal, KeepsTheLatestRepliesOfALongSession)
{
    CommandJournal journal;
    constexpr int kAnswered = 2000;
    int completions = 0;
    for (int i = 0; i < kAnswered; ++i) {
        journal.answered(journal.expect("seek", std::to_string(i), [&](int) { ++completions; }), 0);
    }
    EXPECT_EQ(completions, kAnswered);
    const auto& replies = journal.replies();
    ASSERT_FALSE(replies.empty());
    EXPECT_LT(replies.size(), static_cast<std::size_t>(kAnswered));
    const int first = kAnswered - static_cast<int>(replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].argument, std::to_string(first + static_cast<int>(i))) << "at " << i;
    }
}

}  // namespace
