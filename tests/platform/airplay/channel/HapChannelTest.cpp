// The encrypted connection's frames: splitting, partial arrival, and every
// way a frame can be damaged or replayed.
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::HapFrameReader;
using airplay::HapFrameWriter;

// 32 bytes is the length both factories accept; 16 and 33 are refused below. Writer and reader
// share this key, so one opens what the other seals.
const Bytes key(32, 0x42);

// Neighbouring bytes differ (7, 38, 69 and so on), so bytes swapped or shifted within a frame show
// up in a comparison.
Bytes pattern(std::size_t length)
{
    Bytes bytes(length);
    for (std::size_t at = 0; at < length; ++at) {
        bytes[at] = static_cast<std::uint8_t>(at * 31 + 7);
    }
    return bytes;
}

TEST(HapChannel, SplitsAtTheFrameLimitAndReassemblesFromAnyPieces)
{
    // The smallest payload, exactly one full frame, one byte over, and several frames with a
    // partial last one.
    for (const std::size_t length : {std::size_t{1}, std::size_t{1024}, std::size_t{1025}, std::size_t{5000}}) {
        auto writer = HapFrameWriter::create(key);
        const Bytes plaintext = pattern(length);
        const Bytes frames = writer->seal(plaintext).value();
        // Rounds up: 5000 bytes need (5000 + 1023) / 1024 = 5 frames. Each adds 18 bytes, two for
        // the length and the rest for the tag, so 5090 in all.
        const std::size_t frameCount = (length + 1023) / 1024;
        EXPECT_EQ(frames.size(), length + frameCount * 18) << length;
        // The first frame's length header.
        const std::size_t first = std::min<std::size_t>(length, 1024);
        // The length is little-endian and counts plaintext only: 1024 is sent as 0x00, 0x04.
        EXPECT_EQ(frames[0], first & 0xFF);
        EXPECT_EQ(frames[1], first >> 8);
        // One byte at a time splits even the length header, 17 cuts frames at shifting places,
        // 1042 is one full frame (1024 + 18), and the last size delivers everything at once.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{17}, std::size_t{1042}, frames.size()}) {
            // Each run needs a new reader, as its counter must start level with the writer's first
            // frame.
            auto reader = HapFrameReader::create(key);
            Bytes received;
            for (std::size_t at = 0; at < frames.size(); at += piece) {
                const std::size_t take = std::min(piece, frames.size() - at);
                auto result = reader->feed(airplay::ByteView(frames).subspan(at, take));
                // An incomplete frame is no error: the reader keeps it and returns whatever
                // plaintext is finished, possibly none.
                ASSERT_TRUE(std::holds_alternative<Bytes>(result));
                const Bytes& got = std::get<Bytes>(result);
                received.insert(received.end(), got.begin(), got.end());
            }
            EXPECT_EQ(received, plaintext) << length << " in pieces of " << piece;
            EXPECT_EQ(reader->pending(), 0u);
        }
    }
    auto writer = HapFrameWriter::create(key);
    // Empty input makes no frame at all, not a frame of length zero.
    EXPECT_TRUE(writer->seal({}).value().empty());
    EXPECT_FALSE(HapFrameWriter::create(Bytes(16)));
    EXPECT_FALSE(HapFrameReader::create(Bytes(33)));
}

TEST(HapChannel, CountersAdvancePerFrameAndPerDirection)
{
    auto writer = HapFrameWriter::create(key);
    const Bytes first = writer->seal(airplay::asBytes("same")).value();
    const Bytes second = writer->seal(airplay::asBytes("same")).value();
    EXPECT_NE(first, second);  // nonce 0, then nonce 1

    // A replayed or reordered frame fails: the reader expects the next counter.
    struct {
        const char* name;
        Bytes stream;
    } const cases[] = {
        {"replayed", airplay::concatenate({first, first})},
        {"reordered", airplay::concatenate({second, first})},
    };
    for (const auto& testCase : cases) {
        auto reader = HapFrameReader::create(key);
        // In the replayed stream the first copy matches counter 0 and the second meets counter 1.
        // In the reordered one the very first frame is already wrong. The error is the whole
        // result, even when a good frame came before it.
        auto result = reader->feed(testCase.stream);
        ASSERT_TRUE(std::holds_alternative<HapFrameReader::Error>(result)) << testCase.name;
        EXPECT_EQ(std::get<HapFrameReader::Error>(result), HapFrameReader::Error::BadTag);
    }
}

TEST(HapChannel, DamagedFramesBreakTheReaderForGood)
{
    auto writer = HapFrameWriter::create(key);
    const Bytes frame = writer->seal(pattern(100)).value();
    Bytes oversize = frame;
    oversize[0] = 0x01;
    oversize[1] = 0x04;  // 1025
    // Made shorter, not longer: a length of 101 would leave the reader waiting for one more byte
    // instead of checking the tag.
    Bytes shorter = frame;
    shorter[0] = 99;  // the length is authenticated: a changed one fails the tag
    Bytes flippedTag = frame;
    flippedTag.back() ^= 0x80;
    Bytes flippedBody = frame;
    // Index 50 lies past the two length bytes and well before the tag, so only ciphertext changes.
    flippedBody[50] ^= 0x01;
    struct {
        const char* name;
        Bytes stream;
        HapFrameReader::Error error;
    } const cases[] = {
        {"length over 1024", oversize, HapFrameReader::Error::OversizeLength},
        {"length changed", shorter, HapFrameReader::Error::BadTag},
        {"tag changed", flippedTag, HapFrameReader::Error::BadTag},
        {"ciphertext changed", flippedBody, HapFrameReader::Error::BadTag},
        {"other key", HapFrameWriter::create(Bytes(32, 1))->seal(pattern(100)).value(), HapFrameReader::Error::BadTag},
    };
    for (const auto& testCase : cases) {
        auto reader = HapFrameReader::create(key);
        auto result = reader->feed(testCase.stream);
        ASSERT_TRUE(std::holds_alternative<HapFrameReader::Error>(result)) << testCase.name;
        EXPECT_EQ(std::get<HapFrameReader::Error>(result), testCase.error) << testCase.name;
        // Good bytes afterwards do not revive it.
        auto later = reader->feed(frame);
        // This frame was sealed at counter 0 and a fresh reader would accept it, so the failure
        // comes from the earlier error alone.
        EXPECT_TRUE(std::holds_alternative<HapFrameReader::Error>(later)) << testCase.name;
    }
    // An oversize length is refused from its two bytes alone, without waiting
    // for a body that may never come.
    auto reader = HapFrameReader::create(key);
    // Reads as 65535, far over the limit of 1024.
    const Bytes header = {0xFF, 0xFF};
    EXPECT_TRUE(std::holds_alternative<HapFrameReader::Error>(reader->feed(header)));
}

}  // namespace
