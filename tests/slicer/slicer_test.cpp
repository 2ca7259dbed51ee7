#include "slicer/slicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "slicer/threshold_crossings.h"
#include "tests/support/recording_view.h"

namespace {

struct Bit {
    std::uint8_t level;
    std::size_t sample;  // index of the sample whose processing delivered it
    std::uint8_t lastBitLevel;
    bool operator==(const Bit&) const = default;
};

class RecordingBits final : public BitSink {
  public:
    void ProcessBit(std::uint8_t level) override {
        bits.push_back({level, sample, slicer->LastBitLevel()});
        if (resetAfter && bits.size() == resetAfter) slicer->ResetBitTiming();
        if (resetEvery && bits.size() % resetEvery == 0) slicer->ResetBitTiming();
    }
    Slicer* slicer = nullptr;
    std::size_t sample = 0;
    std::size_t resetAfter = 0;
    std::size_t resetEvery = 0;  // a sync error at every resetEvery-th bit
    std::vector<Bit> bits;
};

// A slicer with its own recording sink and meter, reset for a run.
struct Rig {
    explicit Rig(std::int32_t samplesPerBit) {
        bits.slicer = &slicer;
        slicer.SetSamplesPerBit(samplesPerBit);
        slicer.ResetSlicer();
    }
    RecordingBits bits;
    RecordingMeter meter;
    Slicer slicer{bits, meter};
};

// The bits, level positions and slicer state of a run fed in pieces are those of the same
// samples fed one at a time; the run must give more than minBits bits to mean anything.
void ExpectSameBitsAndState(const Rig& bySample, const Rig& split, std::size_t minBits) {
    const RecordingBits& one = bySample.bits;
    const RecordingBits& other = split.bits;
    ASSERT_GT(one.bits.size(), minBits);
    ASSERT_EQ(other.bits.size(), one.bits.size());
    for (std::size_t i = 0; i < one.bits.size(); ++i) {
        ASSERT_EQ(other.bits[i].level, one.bits[i].level) << i;
        ASSERT_EQ(other.bits[i].lastBitLevel, one.bits[i].lastBitLevel) << i;
    }
    EXPECT_EQ(split.meter.positions, bySample.meter.positions);
    const Slicer& a = split.slicer;
    const Slicer& b = bySample.slicer;
    EXPECT_EQ(a.lowThreshold(), b.lowThreshold());
    EXPECT_EQ(a.highThreshold(), b.highThreshold());
    EXPECT_EQ(a.blockMin(), b.blockMin());
    EXPECT_EQ(a.blockMax(), b.blockMax());
    EXPECT_EQ(a.blockSamples(), b.blockSamples());
    EXPECT_EQ(a.runLength(), b.runLength());
    EXPECT_EQ(a.runLevel(), b.runLevel());
    EXPECT_EQ(a.sampleLevel(), b.sampleLevel());
}

class SlicerTest : public ::testing::Test {
  protected:
    SlicerTest() { sink.slicer = &slicer; }

    void Feed(const std::vector<std::uint8_t>& samples) {
        for (std::uint8_t sample : samples) {
            ++sink.sample;
            slicer.ProcessBuffer({&sample, 1});
        }
    }
    static std::vector<std::uint8_t> Run(std::uint8_t value, std::size_t count) {
        return std::vector<std::uint8_t>(count, value);
    }

    RecordingBits sink;
    RecordingMeter meter;
    Slicer slicer{sink, meter};
};

TEST_F(SlicerTest, LevelThatLastsNSamplesGivesNPlus11Div22Bits) {
    for (std::size_t n : {1u, 10u, 11u, 22u, 32u, 33u, 54u, 55u, 76u, 77u, 98u}) {
        SCOPED_TRACE(n);
        slicer.ResetSlicer();
        sink.bits.clear();
        Feed(Run(50, 30));  // a low run first, so the high run starts at a change of level
        const std::size_t before = sink.bits.size();
        Feed(Run(200, n));
        Feed(Run(50, 1));
        std::size_t highBits = 0;
        for (std::size_t i = before; i < sink.bits.size(); ++i)
            highBits += sink.bits[i].level == kLevelHigh;
        EXPECT_EQ(highBits, (n + 11) / 22);
    }
}

TEST_F(SlicerTest, RunLengthRuleForOtherSamplesPerBit) {
    // (N + s - s div 2) div (s + 1) bits for a run of N samples.
    for (std::int32_t s : {4, 9, 21, 43, 93}) {
        for (std::size_t n : {1u, 3u, 7u, 20u, 50u, 120u}) {
            SCOPED_TRACE(testing::Message() << "s=" << s << " n=" << n);
            slicer.SetSamplesPerBit(s);
            slicer.ResetSlicer();
            sink.bits.clear();
            Feed(Run(50, 200 % (20 * s)));
            const std::size_t before = sink.bits.size();
            Feed(Run(200, n));
            Feed(Run(50, 1));
            std::size_t highBits = 0;
            for (std::size_t i = before; i < sink.bits.size(); ++i)
                highBits += sink.bits[i].level == kLevelHigh;
            EXPECT_EQ(highBits, (n + s - s / 2) / (s + 1));
        }
    }
}

TEST_F(SlicerTest, FirstRunOfCentreSamplesAfterCreation) {
    slicer.ResetSlicer();
    Feed(Run(128, 421));
    ASSERT_GE(sink.bits.size(), 2u);
    // Level-0 bits on the 22nd sample after Start, then every 22 samples.
    for (std::size_t i = 0; i < sink.bits.size(); ++i) {
        EXPECT_EQ(sink.bits[i], (Bit{kLevelNone, 22 * (i + 1), kLevelNone}));
    }
    EXPECT_EQ(sink.bits.size(), 421u / 22u);
    EXPECT_EQ(slicer.lowThreshold(), 128);
    EXPECT_EQ(slicer.highThreshold(), 128);
    EXPECT_EQ(meter.positions, std::vector<int>{0});
    // Afterwards 127 is low, 129 high, and 128 keeps the level before it.
    Feed({127});
    EXPECT_EQ(slicer.sampleLevel(), kLevelLow);
    Feed({128});
    EXPECT_EQ(slicer.sampleLevel(), kLevelLow);
    Feed({129});
    EXPECT_EQ(slicer.sampleLevel(), kLevelHigh);
}

TEST_F(SlicerTest, ThresholdUpdateFromBlockExtremes) {
    struct Case {
        std::uint8_t min, max;
        std::int32_t low, high;
        int bar;
    };
    for (const Case& c : {Case{28, 228, 88, 168, 100}, Case{0, 255, 76, 179, 128},
                          Case{128, 128, 128, 128, 0}, Case{128, 255, 128, 179, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.min) << ".." << int(c.max));
        slicer.ResetSlicer();
        meter.positions.clear();
        std::vector<std::uint8_t> block = Run(128, 421);
        block[3] = c.min;
        block[420] = c.max;  // the 421st sample belongs to the block it closes
        Feed(block);
        EXPECT_EQ(slicer.lowThreshold(), c.low);
        EXPECT_EQ(slicer.highThreshold(), c.high);
        EXPECT_EQ(meter.positions, std::vector<int>{c.bar});
        EXPECT_EQ(slicer.blockMin(), 128);
        EXPECT_EQ(slicer.blockMax(), 128);
        EXPECT_EQ(slicer.blockSamples(), 0);
    }
}

TEST_F(SlicerTest, TriggeringSampleIsClassifiedWithNewThresholds) {
    slicer.ResetSlicer();
    std::vector<std::uint8_t> block = Run(128, 421);
    block[0] = 28;
    block[420] = 160;  // above the new 160 - 60 % of 32 = 141, but not above the old 170
    Feed(block);
    EXPECT_EQ(slicer.highThreshold(), 141);
    EXPECT_EQ(slicer.sampleLevel(), kLevelHigh);
}

TEST_F(SlicerTest, SampleOnAThresholdDoesNotCrossIt) {
    slicer.ResetSlicer();
    Feed({200});
    Feed({static_cast<std::uint8_t>(slicer.lowThreshold())});
    EXPECT_EQ(slicer.sampleLevel(), kLevelHigh);
    Feed({50});
    Feed({static_cast<std::uint8_t>(slicer.highThreshold())});
    EXPECT_EQ(slicer.sampleLevel(), kLevelLow);
}

// ProcessBuffer takes shortcuts over quiet samples; it must end in exactly the state and bits
// that one ProcessSample per sample gives, wherever the buffers are cut.
TEST_F(SlicerTest, BuffersSplitAnywhereGiveTheSameBitsAsSampleBySample) {
    struct Case {
        std::int32_t samplesPerBit;
        int maxRun, spread;
    };
    for (const Case& c :
         {Case{21, 80, 20}, Case{4, 12, 5}, Case{93, 300, 60}, Case{21, 60, 110}, Case{0, 5, 30}}) {
        SCOPED_TRACE(testing::Message()
                     << "samplesPerBit " << c.samplesPerBit << " spread " << c.spread);
        std::mt19937 random(static_cast<unsigned>(c.samplesPerBit * 31 + c.spread));
        std::vector<std::uint8_t> signal;
        for (int run = 0; run < 300; ++run) {
            const int level = run % 2 ? 30 : 220;
            const int length = std::uniform_int_distribution<int>(1, c.maxRun)(random);
            for (int i = 0; i < length; ++i) {
                const int value =
                    level + std::uniform_int_distribution<int>(-c.spread, c.spread)(random);
                signal.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
            }
        }
        Rig bySample(c.samplesPerBit);
        for (std::uint8_t sample : signal) bySample.slicer.ProcessSample(sample);
        Rig split(c.samplesPerBit);
        for (std::size_t at = 0; at < signal.size();) {
            const std::size_t length = std::min<std::size_t>(
                signal.size() - at, std::uniform_int_distribution<std::size_t>(0, 1200)(random));
            split.slicer.ProcessBuffer({signal.data() + at, length});
            at += length;
        }
        split.slicer.ProcessBuffer({nullptr, 0});
        ExpectSameBitsAndState(bySample, split, 100);
    }
}

// The chunked scan against ProcessSample where it is most easily wrong: a sync error inside
// ProcessBit in the middle of a chunk, buffers cut at odd places (within a chunk, one sample
// before and after a threshold update), either polarity, noise that changes the level every few
// samples, and samplesPerBit from a bit of 2 samples to one of 93.
TEST_F(SlicerTest, SyncErrorsAndOddCutsGiveTheSameBitsAsSampleBySample) {
    struct Case {
        std::int32_t samplesPerBit;
        std::size_t resetEvery;
        int spread;
        bool inverted;
    };
    const Case cases[] = {{43, 7, 20, false}, {43, 7, 20, true},   {21, 3, 90, false},
                          {2, 5, 30, true},   {93, 11, 60, false}, {43, 0, 120, true},
                          {1, 4, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "samplesPerBit " << c.samplesPerBit << " reset every " << c.resetEvery
                     << " spread " << c.spread << " inverted " << c.inverted);
        std::mt19937 random(static_cast<unsigned>(c.samplesPerBit * 131 + c.spread));
        std::vector<std::uint8_t> signal;
        for (int run = 0; run < 400; ++run) {
            const int level = (run % 2 == 0) != c.inverted ? 40 : 210;
            // Runs of whole bits, with a stretch of near-silence now and then.
            const int bits = std::uniform_int_distribution<int>(1, 6)(random);
            const int quiet = run % 17 == 0 ? 3 * c.samplesPerBit : 0;
            for (int i = 0; i < bits * (c.samplesPerBit + 1) + quiet; ++i) {
                const int centre = i >= bits * (c.samplesPerBit + 1) ? 128 : level;
                const int value =
                    centre + std::uniform_int_distribution<int>(-c.spread, c.spread)(random);
                signal.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
            }
        }
        Rig bySample(c.samplesPerBit);
        bySample.bits.resetEvery = c.resetEvery;
        for (std::uint8_t sample : signal) bySample.slicer.ProcessSample(sample);
        Rig split(c.samplesPerBit);
        split.bits.resetEvery = c.resetEvery;
        const std::size_t block = 20 * static_cast<std::size_t>(c.samplesPerBit) + 1;
        const std::size_t cuts[] = {1, 63, 64, 65, block - 1, block, block + 1, 1102, 4099};
        for (std::size_t at = 0, i = 0; at < signal.size(); ++i) {
            const std::size_t length = std::min(signal.size() - at, cuts[i % std::size(cuts)]);
            split.slicer.ProcessBuffer({signal.data() + at, length});
            at += length;
        }
        ExpectSameBitsAndState(bySample, split, 500);
    }
}

// The vector scan gives the masks and extremes of the sample-by-sample one, for every chunk
// length, thresholds at their limits included, and samples at 0, 255 and on the thresholds.
TEST(ThresholdCrossings, VectorScanMatchesThePortableOne) {
    std::mt19937 random(64);
    const std::pair<std::int32_t, std::int32_t> thresholds[] = {
        {86, 170}, {0, 255}, {128, 128}, {1, 254}, {110, 131}};
    for (const auto& [low, high] : thresholds) {
        for (std::int32_t count = 0; count <= kCrossingChunk; ++count) {
            SCOPED_TRACE(testing::Message() << low << ".." << high << " count " << count);
            std::vector<std::uint8_t> samples(static_cast<std::size_t>(count) + 1);
            const std::uint8_t specials[] = {0, 255, static_cast<std::uint8_t>(low),
                                             static_cast<std::uint8_t>(high), 128};
            for (std::uint8_t& sample : samples) {
                const auto pick = random() % 8;
                sample = pick < std::size(specials) ? specials[pick]
                                                    : static_cast<std::uint8_t>(random());
            }
            // From an odd address, as a buffer cut anywhere gives.
            ThresholdCrossings vector(low, high);
            ThresholdCrossings portable(low, high);
            EXPECT_EQ(vector.Find(samples.data() + 1, count),
                      portable.FindPortable(samples.data() + 1, count));
            EXPECT_EQ(vector.lowest(), portable.lowest());
            EXPECT_EQ(vector.highest(), portable.highest());
        }
    }
}

TEST_F(SlicerTest, LastBitLevelHoldsThePreviousBitDuringProcessBit) {
    slicer.ResetSlicer();
    Feed(Run(200, 22));
    Feed(Run(50, 22));
    Feed(Run(200, 1));
    ASSERT_EQ(sink.bits.size(), 2u);
    EXPECT_EQ(sink.bits[0],
              (Bit{kLevelHigh, 23, kLevelNone}));  // the 1-sample level-0 run was dropped
    EXPECT_EQ(sink.bits[1], (Bit{kLevelLow, 45, kLevelHigh}));
    EXPECT_EQ(slicer.LastBitLevel(), kLevelLow);
}

TEST_F(SlicerTest, ResetBitTimingInsideProcessBitDiscardsTheClosingSample) {
    slicer.ResetSlicer();
    Feed(Run(200, 40));
    sink.resetAfter = sink.bits.size() + 1;
    Feed(Run(50, 1));  // closes the high run; ProcessBit resets the timing
    EXPECT_EQ(slicer.sampleLevel(), kLevelNone);
    EXPECT_EQ(slicer.runLevel(), kLevelNone);
    EXPECT_EQ(slicer.LastBitLevel(), kLevelNone);
    EXPECT_EQ(slicer.runLength(), 0);
    // The next bit needs a fresh run of more than half a bit.
    const std::size_t before = sink.bits.size();
    Feed(Run(50, 10));
    Feed(Run(200, 1));
    EXPECT_EQ(sink.bits.size(), before);
}

TEST_F(SlicerTest, ResetSlicerKeepsThresholdsAndSamplesPerBit) {
    slicer.ResetSlicer();
    std::vector<std::uint8_t> block = Run(128, 421);
    block[0] = 0;
    block[1] = 255;
    Feed(block);
    Feed(Run(30, 50));
    slicer.SetSamplesPerBit(43);
    slicer.ResetSlicer();
    EXPECT_EQ(slicer.lowThreshold(), 76);
    EXPECT_EQ(slicer.highThreshold(), 179);
    EXPECT_EQ(slicer.samplesPerBit(), 43);
    EXPECT_EQ(slicer.blockSamples(), 0);
    EXPECT_EQ(slicer.blockMin(), 128);
    EXPECT_EQ(slicer.blockMax(), 128);
    EXPECT_EQ(slicer.sampleLevel(), kLevelNone);
    EXPECT_EQ(slicer.runLength(), 0);
}

}  // namespace
