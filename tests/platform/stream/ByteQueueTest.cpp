#include "platform/desktop/stream/ByteQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace desktop;

namespace {

// Reads `sizes` out in turn; each entry is what one read got.
std::vector<std::string> drain(ByteQueue& queue, const std::vector<qsizetype>& sizes)
{
    std::vector<std::string> reads;
    for (const qsizetype size : sizes) {
        std::string into(static_cast<std::size_t>(size), '\0');
        into.resize(static_cast<std::size_t>(queue.take(into.data(), size)));
        reads.push_back(into);
    }
    return reads;
}

TEST(ByteQueue, ReadsComeOutInArrivalOrderAcrossPieces)
{
    struct {
        std::vector<QByteArray> pieces;
        std::vector<qsizetype> reads;
        std::vector<std::string> expected;
    } const cases[] = {
        {{"abc", "defg"}, {7}, {"abcdefg"}},
        // A read that ends inside a piece leaves its rest for the next.
        {{"abc", "defg"}, {2, 3, 2}, {"ab", "cde", "fg"}},
        {{"abcdef"}, {1, 1, 10}, {"a", "b", "cdef"}},
        // Empty pieces are not kept as pieces.
        {{"", "ab", "", "c"}, {2, 2}, {"ab", "c"}},
        // Asking for more than is held gives what is held, then nothing.
        {{"ab"}, {5, 5}, {"ab", ""}},
        {{}, {4}, {""}},
        {{"abc"}, {0, 3}, {"", "abc"}},
    };
    for (const auto& testCase : cases) {
        ByteQueue queue;
        qsizetype total = 0;
        for (const QByteArray& piece : testCase.pieces) {
            queue.append(piece);
            total += piece.size();
        }
        EXPECT_EQ(queue.size(), total);
        EXPECT_EQ(drain(queue, testCase.reads), testCase.expected);
    }
}

TEST(ByteQueue, FirstBytesAreCopiedWithoutBeingTaken)
{
    ByteQueue queue;
    queue.append("#EXT");
    queue.append("M3U\n#EXT-X-");
    std::string skipped(2, '\0');
    queue.take(skipped.data(), 2);

    EXPECT_EQ(queue.first(5), QByteArray("XTM3U"));
    EXPECT_EQ(queue.first(100), QByteArray("XTM3U\n#EXT-X-"));
    EXPECT_EQ(queue.first(0), QByteArray());
    EXPECT_EQ(queue.size(), 13);
    EXPECT_EQ(drain(queue, {100}), std::vector<std::string>{"XTM3U\n#EXT-X-"});
    EXPECT_TRUE(queue.isEmpty());
}

// Sizes stay right while the queue is filled and emptied many times over, as
// a stream does for the length of a film.
TEST(ByteQueue, KeepsCountAcrossManyFillsAndDrains)
{
    ByteQueue queue;
    std::string sent;
    std::string received;
    for (int round = 0; round < 200; ++round) {
        const QByteArray piece(1 + (round * 37) % 101, static_cast<char>('a' + round % 26));
        sent.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        queue.append(piece);
        std::string into(static_cast<std::size_t>(1 + (round * 53) % 89), '\0');
        into.resize(static_cast<std::size_t>(queue.take(into.data(), static_cast<qsizetype>(into.size()))));
        received += into;
        ASSERT_EQ(queue.size(), static_cast<qsizetype>(sent.size() - received.size()));
    }
    received += drain(queue, {queue.size()}).front();
    EXPECT_EQ(received, sent);
}

}  // namespace
