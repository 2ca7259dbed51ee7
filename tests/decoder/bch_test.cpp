// BCH(31,21) correction: every one- and two-bit error at every position is mended, every
// three-bit error is refused.
#include "decoder/bch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/pocsag_encoder.h"

namespace {

std::vector<std::uint32_t> SomeCodewords() {
    std::vector<std::uint32_t> words = {
        pocsag::kIdle, pocsag::kSync, pocsag::AddressCodeword(1234567, 3),
        pocsag::MessageCodeword(0), pocsag::MessageCodeword(0xFFFFF)};
    std::mt19937 random(7);
    for (int i = 0; i < 3; ++i) words.push_back(pocsag::EncodeCodeword(random() & 0x1FFFFF));
    return words;
}

TEST(BchTest, ValidCodewordsPassUntouched) {
    for (std::uint32_t word : SomeCodewords()) {
        EXPECT_EQ(CodewordSyndrome(word), 0u);
        const CheckedCodeword checked = CorrectCodeword(word);
        EXPECT_EQ(checked.codeword, word);
        EXPECT_EQ(checked.quality.correctedBits, 0);
        EXPECT_FALSE(checked.quality.uncorrectable);
    }
}

TEST(BchTest, OneAndTwoErrorsAreMendedAtEveryPosition) {
    for (std::uint32_t word : SomeCodewords()) {
        for (int first = 0; first < 32; ++first) {
            for (int second = first; second < 32; ++second) {
                const std::uint32_t error = (1u << first) | (1u << second);
                const CheckedCodeword checked = CorrectCodeword(word ^ error);
                ASSERT_EQ(checked.codeword, word)
                    << std::hex << word << " " << first << " " << second;
                ASSERT_EQ(checked.quality.correctedBits, first == second ? 1 : 2);
                ASSERT_FALSE(checked.quality.uncorrectable);
            }
        }
    }
}

TEST(BchTest, ThreeErrorsAreRefusedAtEveryPosition) {
    for (std::uint32_t word : SomeCodewords()) {
        for (int a = 0; a < 32; ++a) {
            for (int b = a + 1; b < 32; ++b) {
                for (int c = b + 1; c < 32; ++c) {
                    const std::uint32_t received = word ^ (1u << a) ^ (1u << b) ^ (1u << c);
                    const CheckedCodeword checked = CorrectCodeword(received);
                    ASSERT_TRUE(checked.quality.uncorrectable) << a << " " << b << " " << c;
                    ASSERT_EQ(checked.codeword, received);  // used as received
                }
            }
        }
    }
}

TEST(BchTest, SyndromeAgreesWithTheEncoder) {
    std::mt19937 random(3);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t word = random();
        EXPECT_EQ(CodewordSyndrome(word) == 0,
                  pocsag::EncodeCodeword(word >> 11) >> 1 == word >> 1);
    }
}

}  // namespace
