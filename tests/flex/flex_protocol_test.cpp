// The protocol choice through the whole decoder: POCSAG and FLEX on one input, each page once in
// auto, FLEX alone, POCSAG alone, and the classic decoder never showing FLEX.
#include <gtest/gtest.h>

#include <algorithm>

#include "flex/flex_decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/flex_encoder.h"
#include "tests/support/mixed_traffic.h"

namespace {

constexpr int kRate = 48000;

// POCSAG at 1200, then two FLEX frames, then POCSAG at 512, as 8-bit samples.
std::vector<std::uint8_t> MixedInput() {
    std::vector<flex::Frame> frames;
    frames.push_back({flex::Mode::k1600x2, 4, 10, {}});
    frames.back().pages.push_back({123456, flex::Kind::Alphanumeric, "FLEX ONE\r\nSECOND LINE"});
    frames.push_back({flex::Mode::k6400x4, 4, 11, {}});
    frames.back().pages.push_back({2101249, flex::Kind::Numeric, "0800", 2});
    return MixedPocsagAndFlex(kRate, frames);
}

struct ProtocolCase {
    std::string name;
    int protocol;
    int baud;
    bool enhanced;
    std::vector<std::int32_t> rics;  // the pages expected, in order
};

TEST(FlexProtocol, EachProtocolChoiceShowsItsPagesOnce) {
    const std::vector<ProtocolCase> cases = {
        {"auto",
         DecoderOptions::kProtocolAuto,
         DecoderOptions::kBaudAuto,
         false,
         {1200000, 123456, 2101249, 512000}},
        {"flex", DecoderOptions::kProtocolFlex, 512, false, {123456, 2101249}},
        {"pocsag enhanced",
         DecoderOptions::kProtocolPocsag,
         DecoderOptions::kBaudAuto,
         true,
         {1200000, 512000}},
        {"classic", DecoderOptions::kProtocolPocsag, 512, false, {512000}},
    };
    const std::vector<std::uint8_t> samples = MixedInput();
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderHarness harness;
        flex::FlexDecoder flex(harness.decoder.pageEntry());
        harness.decoder.SetFlexReceiver(&flex);
        harness.options.protocol = c.protocol;
        harness.options.baud = c.baud;
        harness.options.correct = c.enhanced;
        harness.options.robust = c.enhanced;
        harness.ResetForRun();
        harness.decoder.SetSampleRate(kRate);
        harness.FeedInBlocks(samples, 4800);
        harness.decoder.EndOfInput();
        std::vector<std::int32_t> rics;
        for (const KeptPage& page : harness.pages) rics.push_back(page.ric);
        EXPECT_EQ(rics, c.rics);
        const auto& lines = harness.view.lines;
        const bool flexShown = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("FLEX") != std::string::npos;
        });
        EXPECT_EQ(flexShown, c.protocol != DecoderOptions::kProtocolPocsag);
    }
}

TEST(FlexProtocol, FlexPagesShowTheModeNineDigitCapcodesAndOneLineText) {
    DecoderHarness harness;
    flex::FlexDecoder flex(harness.decoder.pageEntry());
    harness.decoder.SetFlexReceiver(&flex);
    harness.options.protocol = DecoderOptions::kProtocolFlex;
    harness.ResetForRun();
    harness.decoder.SetSampleRate(kRate);
    harness.FeedInBlocks(MixedInput(), 4800);
    harness.decoder.EndOfInput();
    const auto& lines = harness.view.lines;
    const std::string time = harness.clock.FormatTimestamp();
    const std::vector<std::string> expected = {time + " FLEX 1600/2  04.010",
                                               "Alphanumeric  CAPCODE=000123456",
                                               "Data: FLEX ONE  SECOND LINE",
                                               "",
                                               time + " FLEX 6400/4  04.011",
                                               "Numeric  CAPCODE=002101249",
                                               "Data: 0800",
                                               ""};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
}

}  // namespace
