// Transmissions from our encoder through ProcessBuffer to the exact lines of the view and the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Test 512 alpha"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
    {.ric = 42,
     .coding = Coding::Alphanumeric,
     .text = "A longer page that runs across the end of its batch into the next one."},
    {.ric = 2097151, .coding = Coding::Numeric, .text = "555-1234"},
    {.ric = 100, .coding = Coding::ToneOnly, .text = ""},
};

std::vector<std::string> ExpectedLines(const std::vector<Page>& pages, bool numeric = true,
                                       bool alpha = true) {
    std::vector<std::string> lines = {FixedReceptionLine(), ""};  // the preamble's
    for (const Page& page : pages) {
        if (page.coding == Coding::ToneOnly) continue;
        const bool isNumeric = page.coding == Coding::Numeric;
        if ((isNumeric && !numeric) || (!isNumeric && !alpha)) continue;
        std::string text = page.text;
        if (isNumeric) {
            while (text.size() % 5 != 0) text += ' ';
        }
        lines.push_back(FixedReceptionLine());
        lines.push_back(std::string(isNumeric ? "Nummeric" : "Alphanummeric") +
                        "  RIC=" + std::to_string(page.ric));
        lines.push_back("Data: " + text);
        lines.push_back("");
    }
    return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChainTest : public ::testing::Test {
  protected:
    ChainTest() { harness.ResetForRun(); }
    void Decode(const std::vector<std::uint8_t>& samples, std::size_t block = 1102) {
        for (std::size_t at = 0; at < samples.size(); at += block) {
            decoder.ProcessBuffer({samples.data() + at, std::min(block, samples.size() - at)});
        }
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    RecordingMeter& meter = harness.meter;
    DecoderOptions& options = harness.options;
    LogFile& log = harness.log;
    Decoder& decoder = harness.decoder;
};

TEST_F(ChainTest, PagesOfSeveralBatchesDecodeExactly) {
    const auto samples = pocsag::TransmitU8(kPages);
    ASSERT_GT(samples.size() / 11025.0, 3.0);  // several batches
    Decode(samples);
    EXPECT_EQ(view.lines, ExpectedLines(kPages));
    EXPECT_FALSE(meter.positions.empty());
    EXPECT_EQ(meter.positions.back(), 100);
}

TEST_F(ChainTest, PolarityAmplitudeAndBlockSizeDoNotMatter) {
    struct Case {
        bool inverted;
        double amplitude, noise, lowpass;
        std::size_t block;
    };
    for (const Case& c : {Case{true, 100, 0, 0, 1102}, Case{false, 20, 0, 0, 1},
                          Case{true, 120, 8, 0.5, 4096}, Case{false, 60, 10, 0.6, 777}}) {
        SCOPED_TRACE(testing::Message() << c.inverted << " " << c.amplitude << " " << c.noise);
        view.lines.clear();
        harness.ResetForRun();
        Decode(pocsag::TransmitU8(kPages, {.amplitude = c.amplitude,
                                           .inverted = c.inverted,
                                           .noiseSigma = c.noise,
                                           .seed = 3,
                                           .lowpassAlpha = c.lowpass}),
               c.block);
        EXPECT_EQ(view.lines, ExpectedLines(kPages));
    }
}

TEST_F(ChainTest, OptionsSwitchedOff) {
    options.numeric = false;
    Decode(pocsag::TransmitU8(kPages));
    EXPECT_EQ(view.lines, ExpectedLines(kPages, false, true));

    view.lines.clear();
    options.numeric = true;
    options.alphanumeric = false;
    harness.ResetForRun();
    Decode(pocsag::TransmitU8(kPages));
    EXPECT_EQ(view.lines, ExpectedLines(kPages, true, false));
}

TEST_F(ChainTest, LostSyncMidMessagePrintsWhatArrivedAndRecovers) {
    auto words = pocsag::Batches({kPages[2], kPages[0], kPages[1]});
    ASSERT_GE(words.size(), 3u * 17u);
    words[17] = pocsag::kIdle;  // the second batch's sync is lost
    Decode(pocsag::RenderU8(pocsag::TransmissionBits(words), {}));
    // The long page (position 5 on) is cut at the batch end after 11 codewords, 31 characters;
    // the second batch is lost with the page in it, and the third is found by its sync codeword.
    std::vector<std::string> expected = ExpectedLines({kPages[2], kPages[1]});
    expected[4] = "Data: " + kPages[2].text.substr(0, 31);
    EXPECT_EQ(view.lines, expected);
}

TEST_F(ChainTest, LogHoldsOneLinePerPageAndFailedWritesKeepThePages) {
    const auto path =
        std::filesystem::temp_directory_path() / ("pelorand-chain-" + std::to_string(::getpid()));
    ASSERT_FALSE(log.Create(path.string()));
    Decode(pocsag::TransmitU8(kPages));
    EXPECT_EQ(ReadFile(path),
              "Alphanummeric  RIC=1234567  Data: Test 512 alpha\r\n"
              "Nummeric  RIC=11111  Data: 0123456789 -U  \r\n"
              "Alphanummeric  RIC=42  Data: " +
                  kPages[2].text +
                  "\r\n"
                  "Nummeric  RIC=2097151  Data: 555-1234  \r\n");
    std::filesystem::remove(path);

    view.lines.clear();
    ASSERT_FALSE(log.Create("/dev/full"));
    harness.ResetForRun();
    Decode(pocsag::TransmitU8(kPages));
    auto expected = ExpectedLines(kPages);
    expected.insert(expected.begin() + 6, "Log file error: No space left on device");
    EXPECT_EQ(view.lines, expected);
}

// Each page carries where in the run's audio it was complete: the audio before the block it ended
// in, by the rate the source gave.
TEST_F(ChainTest, PagesCarryTheAudioBeforeTheBlockTheyEndedIn) {
    decoder.SetSampleRate(11025);
    const auto samples = pocsag::TransmitU8(kPages);
    Decode(samples);
    ASSERT_EQ(harness.pages.size(),
              kPages.size() - 1);  // the classic decoder shows no tone-only page
    double last = 0.0;
    for (const KeptPage& page : harness.pages) {
        const double blocks = page.position * 11025 / 1102;
        EXPECT_NEAR(blocks, std::round(blocks), 1e-9) << page.text;
        EXPECT_GT(page.position, last) << page.text;
        EXPECT_LT(page.position, static_cast<double>(samples.size()) / 11025) << page.text;
        last = page.position;
    }
}

TEST_F(ChainTest, SecondRunStartsWithTheFirstRunsThresholds) {
    Decode(pocsag::TransmitU8(kPages, {.amplitude = 50}));
    const std::int32_t low = decoder.slicer().lowThreshold();
    EXPECT_EQ(low, 128 - 20);
    harness.ResetForRun();
    EXPECT_EQ(decoder.slicer().lowThreshold(), low);
}

TEST_F(ChainTest, NoiseAloneGivesNoPage) {
    std::vector<std::uint8_t> noise = pocsag::RenderU8(
        std::vector<std::uint8_t>(5000, 0), {.amplitude = 0, .noiseSigma = 40, .seed = 11});
    Decode(noise);
    for (const auto& line : view.lines) EXPECT_EQ(line.find("RIC="), std::string::npos) << line;
}

}  // namespace
