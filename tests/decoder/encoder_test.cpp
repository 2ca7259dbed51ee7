// The test encoder is a fixture for everything else: check it against known codewords.
#include <gtest/gtest.h>

#include "tests/support/pocsag_encoder.h"

namespace {

TEST(Encoder, KnownCodewordsHaveValidCheckBits) {
    // Idle and sync are themselves valid BCH(31,21) codewords with even parity.
    EXPECT_EQ(pocsag::EncodeCodeword(pocsag::kIdle >> 11), pocsag::kIdle);
    EXPECT_EQ(pocsag::EncodeCodeword(pocsag::kSync >> 11), pocsag::kSync);
    for (std::uint32_t ric : {0u, 8u, 1234567u, 2097151u}) {
        const std::uint32_t address = pocsag::AddressCodeword(ric, 3);
        EXPECT_TRUE(pocsag::ChecksOut(address));
        EXPECT_TRUE(pocsag::EvenParity(address));
        EXPECT_EQ((address >> 13) & 0x3FFFF, ric >> 3);
        EXPECT_EQ((address >> 11) & 3, 3u);
    }
}

TEST(Encoder, BatchesPutAddressesInTheirFrame) {
    const auto words =
        pocsag::Batches({{.ric = 13, .coding = pocsag::Coding::Numeric, .text = "1"},
                         {.ric = 8, .coding = pocsag::Coding::Alphanumeric, .text = "x"}});
    ASSERT_EQ(words.size() % 17, 0u);
    EXPECT_EQ(words[0], pocsag::kSync);
    EXPECT_EQ(words[1 + 10], pocsag::AddressCodeword(13, 0));  // frame 5
    EXPECT_EQ(words[17], pocsag::kSync);
    EXPECT_EQ(words[17 + 1], pocsag::AddressCodeword(8, 3));  // frame 0 of the next batch
}

}  // namespace
