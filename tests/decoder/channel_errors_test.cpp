// The channel's measured bit error rate and the chance it gives a mend of being wrong.
#include "decoder/channel_errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ChannelErrors, MeasuresTheRateFromMendsSyncsAndBrokenCodewords) {
    ChannelErrors channel;
    // Before anything is read: the prior of one wrong bit in two codewords.
    EXPECT_DOUBLE_EQ(channel.Rate(), 1.0 / 64);
    channel.Sync(2);
    channel.Codeword(1, false);
    channel.Codeword(0, false);
    // A codeword beyond mending took at least three errors.
    channel.Codeword(0, true);
    EXPECT_DOUBLE_EQ(channel.Rate(), (1.0 + 2 + 1 + 3) / (64 + 4 * 32));
    channel.Reset();
    EXPECT_DOUBLE_EQ(channel.Rate(), 1.0 / 64);
}

TEST(ChannelErrors, AMendIsRiskyOnlyWhenTheChannelCouldHaveMadeEnoughErrors) {
    struct Case {
        int mendedBits;
        double rate;
        double risk;  // the chance of at least 6 - mendedBits errors in 32 bits
    };
    const auto atLeast = [](int errors, double p) {
        double below = 0;
        for (int k = 0; k < errors; ++k)
            below += std::tgamma(33) / (std::tgamma(k + 1) * std::tgamma(33 - k)) * std::pow(p, k) *
                     std::pow(1 - p, 32 - k);
        return 1 - below;
    };
    const Case cases[] = {
        {0, 0.0, 0.0},
        {5, 0.0, 0.0},
        {5, 0.03, 1 - std::pow(0.97, 32)},
        {3, 0.02, atLeast(3, 0.02)},
        {4, 0.05, atLeast(2, 0.05)},
        {0, 0.05, atLeast(6, 0.05)},
        // More than five mended bits are never shown clean; they count as five.
        {7, 0.03, 1 - std::pow(0.97, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mendedBits) + " bits at " + std::to_string(c.rate));
        EXPECT_NEAR(ChannelErrors::MendRisk(c.mendedBits, c.rate), c.risk, 1e-9);
    }
    // Worked figures: a 3-bit mend at 2% is about 2.6%, a 4-bit one at 5% about half.
    EXPECT_NEAR(ChannelErrors::MendRisk(3, 0.02), 0.026, 0.002);
    EXPECT_NEAR(ChannelErrors::MendRisk(4, 0.05), 0.48, 0.01);
}

}  // namespace
