// TLV8 as pairing bodies use it: long values split and joined, separators,
// and input that ends too soon.
#include "platform/desktop/airplay/protocol/Tlv8.h"

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::Tlv8;

TEST(Tlv8, LongValuesSplitAndJoin)
{
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256},
                                     std::size_t{384}, std::size_t{510}, std::size_t{511}}) {
        Bytes value(length);
        for (std::size_t at = 0; at < length; ++at) {
            value[at] = static_cast<std::uint8_t>(at);
        }
        Tlv8 body;
        body.add(Tlv8::State, std::uint8_t{2}).add(Tlv8::PublicKey, value).add(Tlv8::Salt, Bytes(16, 9));
        const Bytes encoded = body.encode();
        const std::size_t fragments = length == 0 ? 1 : (length + 254) / 255;
        EXPECT_EQ(encoded.size(), 3 + 2 * fragments + length + 18) << length;
        const auto decoded = Tlv8::decode(encoded);
        ASSERT_TRUE(decoded) << length;
        ASSERT_EQ(decoded->items().size(), 3u) << length;
        EXPECT_EQ(*decoded->find(Tlv8::PublicKey), value) << length;
        EXPECT_EQ(decoded->byte(Tlv8::State), 2);
        EXPECT_EQ(decoded->find(Tlv8::Salt)->size(), 16u);
    }
}

TEST(Tlv8, SameTypeTwiceStaysTwoItems)
{
    Tlv8 body;
    body.add(Tlv8::Identifier, Bytes(255, 1)).add(Tlv8::Identifier, Bytes(3, 2));
    const auto decoded = Tlv8::decode(body.encode());
    ASSERT_TRUE(decoded);
    std::vector<std::size_t> lengths;
    for (const auto& item : decoded->items()) {
        if (item.type == Tlv8::Identifier) {
            lengths.push_back(item.value.size());
        }
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{255, 3}));

    // Without a separator a short item followed by one of its type is its own
    // item too: only a full 255-byte fragment continues.
    const Bytes raw = {1, 1, 'a', 1, 1, 'b'};
    const auto apart = Tlv8::decode(raw);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->items().size(), 2u);
}

TEST(Tlv8, NumbersAndTruncatedInput)
{
    const Bytes backOff = {7, 1, 3, 8, 2, 0x2c, 0x01};
    const auto decoded = Tlv8::decode(backOff);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->number(Tlv8::BackOff), 300u);
    EXPECT_EQ(decoded->byte(Tlv8::Error), 3);
    EXPECT_FALSE(decoded->byte(Tlv8::BackOff));  // two bytes, not one
    EXPECT_FALSE(decoded->find(Tlv8::Salt));

    const Bytes truncated[] = {{6}, {6, 2, 1}, {6, 1, 1, 3}, {5, 255}};
    for (const Bytes& bytes : truncated) {
        EXPECT_FALSE(Tlv8::decode(bytes));
    }
    EXPECT_TRUE(Tlv8::decode({}));  // empty is an empty body
}

}  // namespace
