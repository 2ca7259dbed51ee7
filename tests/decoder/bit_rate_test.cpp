// Bit rates: a chosen rate for the classic and the robust front end, and "auto", where three
// chains listen side by side and each page is reported once, with the rate it came at.
#include <gtest/gtest.h>

#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

const Page kPage512 = {.ric = 512512, .coding = Coding::Alphanumeric, .text = "Sent at 512"};
const Page kPage1200 = {.ric = 1200, .coding = Coding::Numeric, .text = "1200"};
// 20 characters fill 7 codewords exactly: no run of padding bits, which the classic slicer's whole
// samples per bit could not time at these rates.
const Page kPage2400 = {
    .ric = 240024, .coding = Coding::Alphanumeric, .text = "Sent at 2400 bit/s!!"};

std::vector<std::uint8_t> Transmission(const Page& page, int baud, int rate) {
    return pocsag::TransmitU8({page}, {.sampleRate = static_cast<double>(rate),
                                       .bitRate = static_cast<double>(baud),
                                       .amplitude = 70,
                                       .leadSamples = rate / 2,
                                       .tailSamples = rate / 2});
}

class BitRateTest : public ::testing::Test {
  protected:
    void Decode(const std::vector<std::uint8_t>& samples, int rate) {
        harness.ResetForRun();
        decoder.SetSampleRate(rate);
        for (std::size_t at = 0; at < samples.size(); at += 1102) {
            decoder.ProcessBuffer(
                {samples.data() + at, std::min<std::size_t>(1102, samples.size() - at)});
        }
    }
    std::string Reception(int baud) const {
        return FixedClock().FormatTimestamp() + " " + std::to_string(baud) + " Bps";
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    DecoderOptions& options = harness.options;
    Decoder& decoder = harness.decoder;
};

TEST_F(BitRateTest, ChosenRateWithEitherFrontEnd) {
    for (bool robust : {false, true}) {
        // The classic slicer times runs of equal bits in whole samples per bit plus one; 44100
        // leaves it enough margin at 2400 bit/s.
        const int rate = robust ? 22050 : 44100;
        for (const auto& [page, baud] :
             {std::pair{kPage512, 512}, {kPage1200, 1200}, {kPage2400, 2400}}) {
            SCOPED_TRACE(testing::Message() << baud << (robust ? " robust" : " classic"));
            view.lines.clear();
            options.robust = robust;
            options.baud = baud;
            Decode(Transmission(page, baud, rate), rate);
            EXPECT_EQ(decoder.slicer().samplesPerBit(),
                      rate / baud);  // the classic rule for the rate
            EXPECT_EQ(PagesInView(view.lines), std::vector<std::string>{ExpectedPageLine(page)});
            ASSERT_FALSE(view.lines.empty());
            EXPECT_EQ(view.lines.front(), Reception(baud));
        }
    }
}

TEST_F(BitRateTest, AutoFindsEachRateAndReportsEachPageOnce) {
    for (const auto& [rate, robust] : {std::pair{44100, false}, {22050, true}, {48000, true}}) {
        {
            SCOPED_TRACE(testing::Message() << rate << (robust ? " robust" : " classic"));
            view.lines.clear();
            options.robust = robust;
            options.baud = DecoderOptions::kBaudAuto;
            std::vector<std::uint8_t> samples;
            for (const auto& [page, baud] :
                 {std::pair{kPage2400, 2400}, {kPage512, 512}, {kPage1200, 1200}}) {
                const auto part = Transmission(page, baud, rate);
                samples.insert(samples.end(), part.begin(), part.end());
            }
            Decode(samples, rate);
            EXPECT_EQ(
                PagesInView(view.lines),
                (std::vector<std::string>{ExpectedPageLine(kPage2400), ExpectedPageLine(kPage512),
                                          ExpectedPageLine(kPage1200)}));
            for (int baud : {512, 1200, 2400}) {
                EXPECT_NE(std::find(view.lines.begin(), view.lines.end(), Reception(baud)),
                          view.lines.end());
            }
        }
    }
}

TEST_F(BitRateTest, AutoReportsAPageHeardAtTwoRatesOnceButARepeatAtOneRateTwice) {
    options.robust = true;
    options.baud = DecoderOptions::kBaudAuto;
    const int rate = 22050;
    std::vector<std::uint8_t> samples;
    for (int baud : {512, 1200, 512}) {
        const auto part = Transmission(kPage512, baud, rate);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    Decode(samples, rate);
    EXPECT_EQ(PagesInView(view.lines),
              (std::vector<std::string>{ExpectedPageLine(kPage512), ExpectedPageLine(kPage512)}));
}

TEST_F(BitRateTest, BackTo512KeepsTheClassicChain) {
    options.baud = 1200;
    Decode({}, 11025);
    EXPECT_EQ(decoder.slicer().samplesPerBit(), 11025 / 1200);
    options.baud = 512;
    view.lines.clear();
    Decode(pocsag::TransmitU8({kPage512}), 11025);
    EXPECT_EQ(decoder.slicer().samplesPerBit(), 21);
    EXPECT_EQ(PagesInView(view.lines), std::vector<std::string>{ExpectedPageLine(kPage512)});
    EXPECT_EQ(view.lines.front(), Reception(512));
}

TEST_F(BitRateTest, EveryReportedRateSetsSamplesPerBitByTheClassicRule) {
    // A file's header may say anything: below the bit rate the slicer takes every sample as a
    // bit, and a rate that reads as negative gives a negative count; only real rates are kept.
    struct Case {
        std::int32_t rate;
        int baud;
    };
    for (const Case& c : {Case{8000, 512}, Case{48000, 1200}, Case{511, 512}, Case{0, 2400},
                          Case{-2147483647 - 1, 512}, Case{-44100, 1200}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " at " << c.baud);
        options.baud = c.baud;
        decoder.SetSampleRate(11025);
        harness.ResetForRun();
        decoder.SetSampleRate(c.rate);
        EXPECT_EQ(decoder.slicer().samplesPerBit(), c.rate / c.baud);
        EXPECT_EQ(decoder.sampleRate(), c.rate > 0 ? c.rate : 11025);
    }
}

}  // namespace
