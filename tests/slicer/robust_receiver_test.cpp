// The robust receiver through the whole chain: our encoder's transmissions at 512, 1200 and 2400
// bit/s, at several sample rates, in both polarities, clean and with noise.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "decoder/decoder.h"
#include "slicer/sample_integral.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Robust bit timing"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
    {.ric = 42,
     .coding = Coding::Alphanumeric,
     .text = "A longer page that runs across the end of its batch into the next one."},
    {.ric = 2097151, .coding = Coding::Numeric, .text = "555-1234"},
};

// Noise sigma (in 8-bit steps) that gives the wanted Eb/N0 in dB for the amplitude.
double NoiseFor(double ebN0Db, double amplitude, double samplesPerBit) {
    return amplitude * std::sqrt(samplesPerBit / (2 * std::pow(10.0, ebN0Db / 10)));
}

class RobustReceiverTest : public ::testing::Test {
  protected:
    std::vector<std::string> Decode(const std::vector<std::uint8_t>& samples, int sampleRate,
                                    int baud, bool correct = false) {
        view.lines.clear();
        options.robust = true;
        options.correct = correct;
        options.baud = baud;
        harness.ResetForRun();
        decoder.SetSampleRate(sampleRate);
        for (std::size_t at = 0; at < samples.size(); at += 1102) {
            decoder.ProcessBuffer(
                {samples.data() + at, std::min<std::size_t>(1102, samples.size() - at)});
        }
        decoder.EndOfInput();
        return PagesInView(view.lines);
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    DecoderOptions& options = harness.options;
    Decoder& decoder = harness.decoder;
    RecordingMeter& meter = harness.meter;
};

TEST_F(RobustReceiverTest, CleanSignalsAtEveryBitRateAndSampleRate) {
    std::vector<std::string> expected;
    for (const Page& page : kPages) expected.push_back(ExpectedPageLine(page));
    for (int baud : {512, 1200, 2400}) {
        for (int rate : {8000, 11025, 22050, 48000}) {
            if (rate / static_cast<double>(baud) < RobustReceiver::kMinSamplesPerBit) continue;
            for (bool inverted : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << baud << " bit/s at " << rate << (inverted ? " inverted" : ""));
                const auto samples =
                    pocsag::TransmitU8(kPages, {.sampleRate = static_cast<double>(rate),
                                                .bitRate = static_cast<double>(baud),
                                                .amplitude = 60,
                                                .inverted = inverted,
                                                .lowpassAlpha = 0.5,
                                                .leadSamples = 3000});
                EXPECT_EQ(Decode(samples, rate, baud), expected);
                EXPECT_EQ(view.lines.front(),
                          FixedClock().FormatTimestamp() + " " + std::to_string(baud) + " Bps");
            }
        }
    }
}

TEST_F(RobustReceiverTest, NoisySignalsWithCorrection) {
    // 20 pages at 9 dB: nearly all exact, none wrong shown as clean.
    std::vector<Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        pages.push_back(
            {.ric = 1000 + 77 * i,
             .coding = i % 2 ? Coding::Numeric : Coding::Alphanumeric,
             .text = i % 2 ? "0800-555-" + std::to_string(i) : "Page number " + std::to_string(i)});
    }
    for (int baud : {512, 1200, 2400}) {
        for (int rate : {11025, 48000}) {
            for (bool inverted : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << baud << " bit/s at " << rate << (inverted ? " inverted" : ""));
                const double samplesPerBit = rate / static_cast<double>(baud);
                const auto samples =
                    pocsag::TransmitU8(pages, {.sampleRate = static_cast<double>(rate),
                                               .bitRate = static_cast<double>(baud),
                                               .amplitude = 30,
                                               .inverted = inverted,
                                               .noiseSigma = NoiseFor(9, 30, samplesPerBit),
                                               .seed = static_cast<std::uint32_t>(baud + rate),
                                               .lowpassAlpha = 0.5});
                const PageScore score = ScorePages(Decode(samples, rate, baud, true), pages);
                EXPECT_GE(score.exact, 18);
                EXPECT_EQ(score.wrongClean, 0);
            }
        }
    }
}

TEST_F(RobustReceiverTest, HoldsItsClockThroughLongRunsOfEqualBits) {
    // Numeric pages of all-zero digits give runs of up to 20 equal bits in a row.
    const std::vector<Page> pages = {
        {.ric = 8, .coding = Coding::Numeric, .text = "00000000000000000000"},
        {.ric = 16, .coding = Coding::Numeric, .text = "]]]]]]]]]]]]]]]]]]]]"}};
    // A clock 0.5 % away from the nominal rate must still be followed.
    const auto samples = pocsag::TransmitU8(pages, {.sampleRate = 11025 * 1.005, .amplitude = 50});
    EXPECT_EQ(Decode(samples, 11025, 512),
              (std::vector<std::string>{ExpectedPageLine(pages[0]), ExpectedPageLine(pages[1])}));
}

TEST_F(RobustReceiverTest, TooFewSamplesPerBitAreRefused) {
    RecordingMeter levels;
    struct NoBits final : BitSink {
        void ProcessBit(std::uint8_t) override {}
    } sink;
    RobustReceiver receiver(sink, levels);
    EXPECT_FALSE(receiver.Configure(8000, 2400));
    EXPECT_TRUE(receiver.Configure(9600, 2400));
    EXPECT_DOUBLE_EQ(receiver.samplesPerBit(), 4.0);
}

// The reliabilities are log-likelihood ratios: the bits given a reliability r are wrong about
// 1 / (1 + e^r) of the time, at a low Eb/N0 as at a fair one, with and without a low-pass before
// us.
TEST_F(RobustReceiverTest, ReliabilitiesMatchTheErrorRates) {
    struct SoftBits final : BitSink {
        void ProcessBit(std::uint8_t level) override { ProcessSoftBit(level, 0); }
        void ProcessSoftBit(std::uint8_t level, float reliability) override {
            bits.push_back(level == kLevelHigh ? 1 : 0);
            reliabilities.push_back(reliability);
        }
        std::vector<std::uint8_t> bits;
        std::vector<float> reliabilities;
    };
    std::vector<std::uint8_t> sent = pocsag::TransmissionBits({});
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) sent.push_back(static_cast<std::uint8_t>(random() & 1u));
    const struct {
        double ebN0;
        double lowpassAlpha;
    } cases[] = {{2, 0}, {2, 0.43}, {5, 0.43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ebN0 << " dB, low-pass " << c.lowpassAlpha);
        const double samplesPerBit = 11025 / 512.0;
        const auto samples =
            pocsag::RenderU8(sent, {.amplitude = 30,
                                    .noiseSigma = NoiseFor(c.ebN0, 30, samplesPerBit),
                                    .seed = 11,
                                    .lowpassAlpha = c.lowpassAlpha});
        SoftBits out;
        RobustReceiver receiver(out, meter);
        ASSERT_TRUE(receiver.Configure(11025, 512));
        receiver.ProcessBuffer({samples.data(), samples.size()});
        // The receiver's bit k is the sent bit k + shift, the shift found on the preamble and data.
        int shift = 0;
        std::size_t fewest = sent.size();
        for (int trial = -2; trial <= 2; ++trial) {
            std::size_t wrong = 0;
            for (std::size_t k = 2000; k + 2 < out.bits.size() && k + 2 < sent.size(); ++k) {
                wrong += out.bits[k] != sent[static_cast<std::size_t>(static_cast<int>(k) + trial)];
            }
            if (wrong < fewest) {
                fewest = wrong;
                shift = trial;
            }
        }
        // Bits by reliability band: how many are wrong, and how many the reliabilities promise.
        std::array<double, 2> wrong{};
        std::array<double, 2> promised{};
        for (std::size_t k = 2000; k + 2 < out.bits.size() && k + 2 < sent.size(); ++k) {
            const float r = out.reliabilities[k];
            if (r < 1 || r >= 7) continue;
            const std::size_t band = r < 3 ? 0 : 1;
            wrong[band] +=
                out.bits[k] != sent[static_cast<std::size_t>(static_cast<int>(k) + shift)];
            promised[band] += 1 / (1 + std::exp(static_cast<double>(r)));
        }
        for (std::size_t band = 0; band < 2; ++band) {
            EXPECT_GT(wrong[band], 0.65 * promised[band]) << "band " << band;
            EXPECT_LT(wrong[band], 1.5 * promised[band]) << "band " << band;
        }
    }
}

// The shared front end: the sum of the signal between two instants, sample k holding from k to
// k + 1, across blocks, with fractional ends, the centre line before the first sample, and past
// the wrap of its running sums.
TEST(SampleIntegralTest, SumsBetweenInstantsAcrossBlocks) {
    SampleIntegral integral;
    integral.Configure(8);
    const std::uint8_t first[] = {10, 20, 30, 40};
    const std::uint8_t second[] = {50, 60};
    integral.Append({first, 4});
    EXPECT_EQ(integral.end(), 4.0);
    struct Case {
        double from, to, sum;
    };
    for (const Case c : {Case{0, 4, 100}, Case{1, 3, 50}, Case{0.5, 1.5, 5 + 10},
                         Case{-2, 1, 256 + 10}, Case{3.25, 4, 30}}) {
        EXPECT_DOUBLE_EQ(integral.Sum(c.from, c.to), c.sum) << c.from << " to " << c.to;
    }
    integral.Append({second, 2});
    EXPECT_EQ(integral.end(), 6.0);
    EXPECT_DOUBLE_EQ(integral.Sum(3.5, 5.5), 20 + 50 + 30);
    EXPECT_DOUBLE_EQ(integral.Sum(0, 6), 210);

    // 20 million samples of 255 run far past what 32-bit sums would hold; a bit's sum stays
    // exact.
    const std::vector<std::uint8_t> loud(1 << 20, 255);
    for (int i = 0; i < 20; ++i) integral.Append({loud.data(), loud.size()});
    const double end = integral.end();
    EXPECT_DOUBLE_EQ(integral.Sum(end - 7.5, end), 7.5 * 255);
}

// Blocks with full samples are summed from them, in the same 8-bit units (-1..1 spans 0..256),
// so that a signal far below one 8-bit step keeps its shape; beyond -1..1 they are clipped, NaN
// counts as the centre line. Blocks without them go on from their 8-bit samples.
TEST(SampleIntegralTest, FullSamplesAreSummedAtTheirOwnResolution) {
    SampleIntegral integral;
    integral.Configure(8);
    // The 8-bit samples of a signal of +-0.001 are all 127 or 128; they must not be read.
    const std::uint8_t coarse[] = {128, 127, 128, 127, 0, 255};
    const float full[] = {0.001F, -0.001F, 0.001F, -0.001F, -3.0F, std::nanf("")};
    integral.Append({coarse, 6, full});
    struct Case {
        double from, to, sum;
    };
    const double up = 128 + 0.128F * 1.0;  // the 8-bit value of 0.001, unrounded
    const double down = 128 - 0.128F * 1.0;
    for (const Case c : {Case{0, 1, up}, Case{1, 2, down}, Case{0, 4, 2 * up + 2 * down},
                         Case{0.5, 1.5, (up + down) / 2}, Case{4, 5, 0}, Case{5, 6, 128}}) {
        EXPECT_NEAR(integral.Sum(c.from, c.to), c.sum, 1e-6) << c.from << " to " << c.to;
    }
    const std::uint8_t plain[] = {10, 20};
    integral.Append({plain, 2});
    EXPECT_NEAR(integral.Sum(5, 8), 128 + 10 + 20, 1e-6);
}

}  // namespace
