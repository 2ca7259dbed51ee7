// Soft-decision decoding of single codewords: what is mended clean, what is mended but doubtful,
// and what is refused, by the reliabilities of the bits.
#include "decoder/soft_decode.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/pocsag_encoder.h"

namespace {

// Every bit as sure as `sure`, the bits of `weak` as sure as `weakness`.
std::array<float, 32> Reliabilities(float sure, std::uint32_t weak = 0, float weakness = 0.5F) {
    std::array<float, 32> reliability{};
    for (std::size_t i = 0; i < 32; ++i) reliability[i] = (weak & (1u << i)) ? weakness : sure;
    return reliability;
}

// The same with the bits of `weak` set to `weakness`.
std::array<float, 32> WithWeak(std::array<float, 32> reliability, std::uint32_t weak,
                               float weakness) {
    for (std::size_t i = 0; i < 32; ++i) {
        if (weak & (1u << i)) reliability[i] = weakness;
    }
    return reliability;
}

constexpr std::uint32_t kSent = 0x12345u;  // 21 data bits

struct Case {
    const char* name;
    std::uint32_t flipped;  // bits wrong as received
    std::array<float, 32> reliability;
    bool correct;
    bool mended;  // the codeword as sent comes out
    bool uncorrectable;
    bool doubtful;
};

TEST(SoftDecode, MendsWhatTheReliabilitiesSupportAndNothingElse) {
    const std::uint32_t sent = pocsag::EncodeCodeword(kSent);
    // Three bits at the weakest, a fourth a little weak: the search finds the codeword as sent.
    const std::uint32_t three = (1u << 3) | (1u << 17) | (1u << 29);
    const std::uint32_t five = three | (1u << 11) | (1u << 25);
    const std::uint32_t fewWeak = (1u << 8) | (1u << 14) | (1u << 23) | (1u << 27);
    const std::uint32_t manyWeak = fewWeak | (1u << 1) | (1u << 6) | (1u << 19);
    const Case cases[] = {
        {"valid as received", 0, Reliabilities(6), true, true, false, false},
        {"valid, checking only", 0, Reliabilities(6), false, true, false, false},
        {"one weak error, checking only", 1u << 9, Reliabilities(6, 1u << 9), false, false, true,
         false},
        {"two weak errors", (1u << 4) | (1u << 20), Reliabilities(10, (1u << 4) | (1u << 20)), true,
         true, false, false},
        // A transmitter's errors on a clean signal: every other bit is sure.
        {"two sure errors, quiet codeword", (1u << 4) | (1u << 20), Reliabilities(40), true, true,
         false, false},
        // Noise elsewhere, yet the mend would overturn two bits the receiver was sure of.
        {"two sure errors, noisy codeword", (1u << 4) | (1u << 20),
         Reliabilities(20, 0x00FF0000u & ~(1u << 20), 2), true, false, true, false},
        {"three weak errors, soft search", three, Reliabilities(12, three, 0.2F), true, true, false,
         false},
        // Two weak errors and a sure one, every other bit surer still: the best mend by far, yet
        // so many errors beside a sure one are what noise looks like while the receiver trusts it.
        {"three errors, one of them sure", three,
         [&] {
             auto r = Reliabilities(100, (1u << 3) | (1u << 17), 0.2F);
             r[29] = 30;
             return r;
         }(),
         true, true, false, true},
        // Two errors in bits the receiver was fairly sure of, with noise elsewhere: together they
        // are surer than noise makes wrong (a filter's droop does), so the margin means little.
        {"two fairly sure errors, noisy codeword", (1u << 4) | (1u << 20),
         WithWeak(Reliabilities(30, (1u << 4) | (1u << 20), 10), (1u << 9) | (1u << 13), 4), true,
         true, false, true},
        {"two errors a little less sure, noisy codeword", (1u << 4) | (1u << 20),
         WithWeak(Reliabilities(30, (1u << 4) | (1u << 20), 8), (1u << 9) | (1u << 13), 4), true,
         true, false, false},
        // Everything equally unsure: nothing tells the mend from another.
        {"three errors, no reliabilities to go by", three, Reliabilities(1), true, false, true,
         false},
        // Five bits: clean only when no codeword out of the search's reach could be near.
        {"five weak errors, every other bit sure", five, Reliabilities(12, five, 0.5F), true, true,
         false, false},
        // Four more weak bits: the first search leaves three of them out, the wider one only one.
        {"five weak errors, a few more weak bits", five,
         WithWeak(Reliabilities(12, five, 0.5F), fewWeak, 2), true, true, false, false},
        {"five weak errors, weak bits beyond both searches", five,
         WithWeak(Reliabilities(12, five, 0.5F), manyWeak, 2), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedCodeword out = SoftCorrectCodeword(sent ^ c.flipped, c.reliability, c.correct);
        EXPECT_EQ(out.codeword == sent, c.mended);
        EXPECT_EQ(out.quality.uncorrectable, c.uncorrectable);
        EXPECT_EQ(out.quality.doubtful, c.doubtful);
        if (c.mended) {
            EXPECT_EQ(out.quality.correctedBits, std::popcount(c.flipped));
        }
    }
}

// A codeword of the stress ladder (2400 bit/s, 3 dB, transmission 12; reliabilities by bit, bit 0
// first) whose best mend of three bits costs 10.8 and leads every codeword the search reached by
// more than 11, yet three bits outside the search cost 10.4 together: a codeword out of its reach
// may be likelier. It was shown clean, and wrong.
TEST(SoftDecode, AMendThatACodewordOutOfReachMightBeatIsDoubtful) {
    const std::array<float, 32> reliability = {
        13.3F, 15.8F, 7.2F, 9.5F,  6.3F,  11.9F, 10.0F, 10.1F, 3.4F, 9.6F, 3.6F,
        3.2F,  11.4F, 6.9F, 18.6F, 7.4F,  3.6F,  2.4F,  0.2F,  2.3F, 3.3F, 13.7F,
        6.9F,  3.4F,  6.3F, 13.5F, 11.1F, 3.4F,  9.5F,  12.0F, 5.5F, 8.1F};
    const CheckedCodeword out = SoftCorrectCodeword(0x9770C1CCu, reliability, true);
    EXPECT_EQ(out.codeword, 0x977449CCu);
    EXPECT_EQ(out.quality.correctedBits, 3);
    EXPECT_FALSE(out.quality.uncorrectable);
    EXPECT_TRUE(out.quality.doubtful);
}

}  // namespace
