// Auto-rate listening keeps each rate's chain in its lane: who holds the lane, and a long stretch
// of idle batches at one rate that the other rates' chains must find nothing in.
#include "decoder/rate_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"

namespace {

TEST(RateLanes, WhoHoldsTheLane) {
    struct Case {
        const char* name;
        std::function<void(RateLanes&)> events;
        bool firstHeld;  // chain 0's lane is held by another
        bool secondHeld;
    };
    const Case cases[] = {
        {"nobody synchronised", [](RateLanes&) {}, false, false},
        {"one synchronised holds against the others", [](RateLanes& l) { l.SyncSeen(1, 0, true); },
         true, false},
        {"a lost sync frees the lane",
         [](RateLanes& l) {
             l.SyncSeen(1, 0, true);
             l.SyncLost(1);
         },
         false, false},
        {"a preamble outranks fewer wrong bits",
         [](RateLanes& l) {
             l.SyncSeen(0, 0, false);
             l.SyncSeen(1, 2, true);
         },
         true, false},
        {"without a preamble each, the better sync codewords hold",
         [](RateLanes& l) {
             l.SyncSeen(0, 0, false);
             l.SyncSeen(1, 3, false);
         },
         false, true},
        {"the sync codewords' wrong bits are averaged",
         [](RateLanes& l) {
             l.SyncSeen(0, 1, true);
             l.SyncSeen(1, 0, true);
             l.SyncSeen(1, 4, true);  // (0 + 4) / 2 = 2
         },
         false, true},
        {"a tie leaves both their pages",
         [](RateLanes& l) {
             l.SyncSeen(0, 1, true);
             l.SyncSeen(1, 1, true);
         },
         false, false},
        {"a chain beyond the run's count has no lane", [](RateLanes& l) { l.SyncSeen(2, 0, true); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateLanes lanes;
        lanes.Reset(2);
        c.events(lanes);
        EXPECT_EQ(lanes.HeldByAnother(0), c.firstHeld);
        EXPECT_EQ(lanes.HeldByAnother(1), c.secondHeld);
    }
}

// Idle batches at one rate with noise: what auto-rate listening finds, and what the rate alone
// finds. Two minutes of audio: enough for the other rates' chains to read a sync codeword by chance
// many times over.
struct Found {
    std::vector<std::string> lines;
    std::vector<KeptPage> pages;
};

Found DecodeIdle(int baud, double ebN0, int decodeBaud, std::uint32_t seed) {
    constexpr int kRate = 22050;
    constexpr double kAmplitude = 12;
    constexpr int kSeconds = 120;
    std::vector<std::uint32_t> idle;
    for (int batch = 0; batch < kSeconds * baud / 544; ++batch) {
        idle.push_back(pocsag::kSync);
        idle.insert(idle.end(), 16, pocsag::kIdle);
    }
    const double samplesPerBit = static_cast<double>(kRate) / baud;
    const double sigma = kAmplitude * std::sqrt(samplesPerBit / (2 * std::pow(10.0, ebN0 / 10)));
    const auto samples =
        pocsag::RenderU8(pocsag::TransmissionBits(idle),
                         {.sampleRate = kRate,
                          .bitRate = static_cast<double>(baud),
                          .amplitude = kAmplitude,
                          .noiseSigma = sigma,
                          .seed = seed,
                          .lowpassAlpha = 1 - std::exp(-2 * M_PI * 2.0 * baud / kRate),
                          .leadSamples = kRate / 2,
                          .tailSamples = kRate});
    DecoderHarness harness;
    harness.options.correct = true;
    harness.options.robust = true;
    harness.options.baud = decodeBaud;
    harness.ResetForRun();
    harness.decoder.SetSampleRate(kRate);
    harness.FeedInBlocks(samples, 2205);
    harness.decoder.EndOfInput();
    return {PagesInView(harness.view.lines), harness.pages};
}

TEST(RateLanes, IdleBatchesAtOneRateGiveNoPageOfAnotherInAutoMode) {
    for (const double ebN0 : {6.0, 7.0, 8.0}) {
        SCOPED_TRACE(ebN0);
        const Found automatic = DecodeIdle(2400, ebN0, DecoderOptions::kBaudAuto, 40 + ebN0);
        for (const KeptPage& page : automatic.pages) EXPECT_EQ(page.bitRate, 2400) << page.ric;
        EXPECT_EQ(automatic.lines, DecodeIdle(2400, ebN0, 2400, 40 + ebN0).lines);
    }
}

}  // namespace
