// One channel of the radio whose samples are skipped for a while in mid-transmission (its gate
// shut, a neighbour's carrier): the codewords after the gap must not be counted on as if nothing
// were missing, or an address lands in the wrong frame and a wrong RIC is shown clean.
#include "radio/channel_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/radio/radio_signal.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;

constexpr double kChannelRate = 48000;
constexpr double kBitRate = 1200;
constexpr std::size_t kBlock = 480;

struct GapCase {
    const char* name;
    // The samples skipped: from this bit of the transmission, this many bits.
    std::size_t fromBit;
    std::size_t bits;
};

class ChannelGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(ChannelGap, NoPageAfterTheGapIsShownCleanInTheWrongFrame) {
    const GapCase& c = GetParam();
    // Batch 1: RIC 8 in frame 0, RIC 805 in frame 5 (codeword 11); batch 2: RIC 16 in frame 0.
    const std::vector<pocsag::Page> sent = {{8, Coding::Alphanumeric, "FIRST"},
                                            {805, Coding::Alphanumeric, "HELLO"},
                                            {16, Coding::Alphanumeric, "AFTER"}};
    iqsignal::Carrier carrier;
    carrier.offsetHz = 0.0;
    carrier.level = 0.3;
    carrier.bitRate = kBitRate;
    carrier.startSeconds = 0.05;
    carrier.bits = pocsag::TransmissionBits(pocsag::Batches(sent));
    const std::vector<std::complex<float>> iq =
        iqsignal::Generate({kChannelRate, 2.5, 0.002, 3}, {carrier});

    RecordingView view;
    DecoderOptions options;
    ChooseEnhancedAtEveryRate(options);
    HeardPages heard;
    OncePerPage once{heard};
    once.ResetForRun(true);
    radio::ChannelReceiver channel(100000000, 0.0, kChannelRate, view, options, once, FixedClock());
    channel.ResetForRun();

    const double samplesPerBit = kChannelRate / kBitRate;
    const auto start = static_cast<std::size_t>(carrier.startSeconds * kChannelRate);
    const std::size_t gapFrom = start + static_cast<std::size_t>(samplesPerBit * c.fromBit);
    const std::size_t gapTo = gapFrom + static_cast<std::size_t>(samplesPerBit * c.bits);
    const std::span<const std::complex<float>> all(iq);
    std::size_t at = 0;
    auto feed = [&](std::size_t to) {
        for (; at < to; at += std::min(kBlock, to - at)) {
            channel.Feed(all.subspan(at, std::min(kBlock, to - at)), 0.0);
            channel.DecodeIfDue();
        }
    };
    feed(gapFrom);
    channel.Flush();
    channel.Skip(gapTo - gapFrom);
    at = gapTo;
    feed(iq.size());
    channel.EndOfInput();

    // The page before the gap, and the one in the next batch, found again at its sync codeword.
    bool firstHeard = false;
    bool nextBatchHeard = false;
    for (const HeardPage& page : heard.pages) {
        if (page.damaged) continue;
        const bool wasSent = std::any_of(sent.begin(), sent.end(), [&](const pocsag::Page& p) {
            return static_cast<std::int32_t>(p.ric) == page.ric && p.text == page.text;
        });
        EXPECT_TRUE(wasSent) << "shown clean: RIC " << page.ric << " \"" << page.text << "\"";
        firstHeard = firstHeard || page.ric == 8;
        nextBatchHeard = nextBatchHeard || page.ric == 16;
    }
    EXPECT_TRUE(firstHeard);
    EXPECT_TRUE(nextBatchHeard);
}

// 576 bits of preamble and 32 of sync come first: codeword k (from 1) of batch 1 starts at bit
// 576 + 32 k.
INSTANTIATE_TEST_SUITE_P(
    Radio, ChannelGap,
    ::testing::Values(
        // One frame lost among the idle codewords before RIC 805: read one frame early.
        GapCase{"OneFrame", 576 + 32 * 5, 64},
        // One codeword lost: the address would be read as the data codeword of frame 4.
        GapCase{"OneCodeword", 576 + 32 * 6, 32}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
