// Frequencies as typed, and the channels a run decodes: named ones, a raster's, and those refused.
#include "radio/channel_plan.h"

#include <gtest/gtest.h>

#include "radio/frequency_text.h"

namespace {

TEST(ParseFrequency, TakesSuffixesAndRefusesTheRest) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"466.075M", 466075000.0}, {"2.4M", 2400000.0},       {"12.5k", 12500.0},
        {"25K", 25000.0},          {"1.2G", 1.2e9},           {"466075000", 466075000.0},
        {"", std::nullopt},        {"M", std::nullopt},       {"-5M", std::nullopt},
        {"0", std::nullopt},       {"12.5kHz", std::nullopt}, {"1e6", std::nullopt},
        {"2.4m", std::nullopt},    {"200G", std::nullopt}};
    for (const auto& [text, hz] : cases) {
        const std::optional<double> parsed = radio::ParseFrequency(text);
        ASSERT_EQ(parsed.has_value(), hz.has_value()) << text;
        if (hz) {
            EXPECT_NEAR(*parsed, *hz, 1e-3) << text;
        }
    }
}

TEST(PlanChannels, EveryChannelOfARasterInsideThePassband) {
    std::vector<std::int64_t> channels;
    ASSERT_EQ(radio::PlanChannels({2.4e6, 466000000, {}, 25000}, channels), std::nullopt);
    // 1.2 MHz each side less half a channel: 47 each side and the centre.
    EXPECT_EQ(channels.size(), 95u);
    EXPECT_EQ(channels.front(), 464825000);
    EXPECT_EQ(channels.back(), 467175000);
    ASSERT_EQ(radio::PlanChannels({2.4e6, 466006250, {}, 12500}, channels), std::nullopt);
    EXPECT_EQ(channels.size(), 190u);
    EXPECT_EQ(channels.front() % 12500, 0);
}

TEST(PlanChannels, NamedChannelsSortedOnce) {
    std::vector<std::int64_t> channels;
    ASSERT_EQ(radio::PlanChannels({1e6, 152000000, {152300000, 151800000, 152300000}, 0}, channels),
              std::nullopt);
    EXPECT_EQ(channels, (std::vector<std::int64_t>{151800000, 152300000}));
}

TEST(PlanChannels, RefusesAChannelOutsideThePassband) {
    std::vector<std::int64_t> channels;
    EXPECT_EQ(radio::PlanChannels({2.4e6, 466000000, {466075000, 467200000}, 0}, channels),
              "the channel 467.200 MHz lies outside the passband (464.812 MHz to 467.188 MHz)");
    EXPECT_EQ(radio::PlanChannels({2.4e6, 466000000, {}, 0}, channels),
              "no channel to decode: give --channel or --channels all");
    EXPECT_EQ(radio::PlanChannels({20000, 466000000, {466000000}, 0}, channels),
              "the sample rate is too low for a channel of 25 kHz");
}

}  // namespace
