// The enhanced decoder (correction, robust receiver, all three rates) and every other option:
// each codeword checked, tone-only pages, the page open when the input ends, mixed bit rates,
// AC-coupled input, and no page from noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Checked on the way"},
    {.ric = 671968, .coding = Coding::ToneOnly, .text = ""},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789"},
};
constexpr int kRate = 22050;

struct Mode {
    bool correct = true;
    bool robust = true;
    int baud = DecoderOptions::kBaudAuto;
};
constexpr Mode kEnhanced{};
constexpr Mode kClassic{false, false, 512};

class EnhancedTest : public ::testing::Test {
  protected:
    void Start(const Mode& mode) {
        view.lines.clear();
        options.correct = mode.correct;
        options.robust = mode.robust;
        options.baud = mode.baud;
        harness.ResetForRun();
        decoder.SetSampleRate(kRate);
    }
    // The samples block by block, then the end of the input.
    std::vector<std::string> Decode(const std::vector<std::uint8_t>& samples,
                                    const Mode& mode = kEnhanced) {
        Start(mode);
        for (std::size_t at = 0; at < samples.size(); at += 1102) {
            decoder.ProcessBuffer(
                {samples.data() + at, std::min<std::size_t>(1102, samples.size() - at)});
        }
        decoder.EndOfInput();
        return PagesInView(view.lines);
    }
    static std::vector<std::uint8_t> Render(const std::vector<std::uint32_t>& words,
                                            int tail = kRate / 2) {
        return pocsag::RenderU8(
            pocsag::TransmissionBits(words),
            {.sampleRate = kRate, .amplitude = 60, .leadSamples = kRate / 4, .tailSamples = tail});
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    DecoderOptions& options = harness.options;
    Decoder& decoder = harness.decoder;
};

TEST_F(EnhancedTest, ToneOnlyPagesAreShownWithAnEmptyTextByEveryCheckedDecoder) {
    const std::vector<std::string> expected = {
        ExpectedPageLine(kPages[0]), "Tone only  RIC=671968  Data: ", ExpectedPageLine(kPages[2])};
    for (const Mode mode :
         {kEnhanced, Mode{true, false, 512}, Mode{false, true, 512}, Mode{false, false, 1200}}) {
        SCOPED_TRACE(testing::Message() << mode.correct << mode.robust << mode.baud);
        const auto samples =
            pocsag::TransmitU8(kPages, {.sampleRate = kRate,
                                        .bitRate = mode.baud == 1200 ? 1200.0 : 512.0,
                                        .amplitude = 60,
                                        .leadSamples = kRate / 4,
                                        .tailSamples = kRate / 2});
        EXPECT_EQ(Decode(samples, mode), expected);
    }
    const auto classic =
        Decode(pocsag::TransmitU8(kPages, {.sampleRate = kRate, .amplitude = 60}), kClassic);
    EXPECT_EQ(classic,
              (std::vector<std::string>{ExpectedPageLine(kPages[0]), ExpectedPageLine(kPages[2])}));
}

TEST_F(EnhancedTest, BrokenAddressOpensNoPageAndBrokenMessageMarksItsPage) {
    const std::uint32_t three = (1u << 5) | (1u << 14) | (1u << 26);  // beyond any mend
    const std::vector<std::uint32_t> words = pocsag::Batches(kPages);
    std::vector<std::size_t> addresses, messages;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == pocsag::kSync || words[i] == pocsag::kIdle) continue;
        ((words[i] & 0x80000000u) ? messages : addresses).push_back(i);
    }
    ASSERT_EQ(addresses.size(), 3u);
    for (const Mode mode : {kEnhanced, Mode{false, true, 512}}) {
        SCOPED_TRACE(mode.correct ? "enhanced" : "robust only");
        auto brokenAddress = words;
        brokenAddress[addresses[0]] ^= three;
        EXPECT_EQ(Decode(Render(brokenAddress), mode),
                  (std::vector<std::string>{"Tone only  RIC=671968  Data: ",
                                            ExpectedPageLine(kPages[2])}));
        auto brokenMessage = words;
        brokenMessage[messages[0]] ^= three;
        const auto pages = Decode(Render(brokenMessage), mode);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_NE(pages[0].find("RIC=1234567  [damaged]"), std::string::npos) << pages[0];
        EXPECT_EQ(pages[2], ExpectedPageLine(kPages[2]));
    }
}

// An address with one wrong bit is mended; with text after it the text vouches for it, alone
// (a tone-only page, or what an idle codeword mended into an address looks like) it is marked.
TEST_F(EnhancedTest, AMendedAddressAloneIsMarked) {
    const std::vector<std::uint32_t> words = pocsag::Batches(kPages);
    std::vector<std::size_t> addresses;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != pocsag::kSync && words[i] != pocsag::kIdle &&
            (words[i] & 0x80000000u) == 0) {
            addresses.push_back(i);
        }
    }
    ASSERT_EQ(addresses.size(), 3u);
    struct Case {
        const char* name;
        std::size_t address;  // of kPages, whose address codeword gets one wrong bit
        std::vector<std::string> expected;
    };
    const std::string clean0 = ExpectedPageLine(kPages[0]);
    const std::string clean2 = ExpectedPageLine(kPages[2]);
    const Case cases[] = {
        {"none wrong", 3, {clean0, "Tone only  RIC=671968  Data: ", clean2}},
        {"text page", 0, {clean0, "Tone only  RIC=671968  Data: ", clean2}},
        {"tone-only page", 1, {clean0, "Tone only  RIC=671968  [damaged]  Data: ", clean2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sent = words;
        if (c.address < addresses.size()) sent[addresses[c.address]] ^= 1u << 20;
        EXPECT_EQ(Decode(Render(sent)), c.expected);
    }
}

// A carrier that stops its modulation before the batch ends gives codewords of 32 equal bits. In
// the polarity where they are zeros they pass the check as addresses to RIC 0 to 7, but open no
// page: the page before them is ended, marked, and nothing follows it.
TEST_F(EnhancedTest, SteadyLevelBeforeTheBatchEndsOpensNoPage) {
    std::vector<std::uint32_t> words = pocsag::Batches({kPages[0]});
    const auto last = std::find_if(words.rbegin(), words.rend(),
                                   [](std::uint32_t w) { return w != pocsag::kIdle; });
    std::fill(words.rbegin(), last, 0u);
    const std::string damaged = "Alphanummeric  RIC=1234567  [damaged]  Data: " + kPages[0].text;
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        const auto samples =
            pocsag::RenderU8(pocsag::TransmissionBits(words), {.sampleRate = kRate,
                                                               .amplitude = 60,
                                                               .inverted = inverted,
                                                               .leadSamples = kRate / 4,
                                                               .tailSamples = kRate / 2});
        EXPECT_EQ(Decode(samples), std::vector<std::string>{damaged});
    }
}

TEST_F(EnhancedTest, PageOpenAtTheEndOfTheInputIsShownMarkedUnlessItsEndWasSeen) {
    // One page, then the input ends: after an idle codeword, or with the batch stopped right after
    // the page's last codeword or part-way through it. Only the idle codeword shows where the page
    // ended; otherwise its message may have gone on in codewords that never came.
    std::vector<std::uint32_t> words = pocsag::Batches({kPages[0]});
    while (words.back() == pocsag::kIdle) words.pop_back();
    struct Case {
        const char* name;
        bool idleAfter;
        int cutBits;  // of the last codeword
        bool marked;
    };
    for (const Case c : {Case{"an idle codeword after it", true, 0, false},
                         Case{"the batch stops after its last codeword", false, 0, true},
                         Case{"last codeword cut", false, 12, true}}) {
        SCOPED_TRACE(c.name);
        auto sent = words;
        if (c.idleAfter) sent.push_back(pocsag::kIdle);
        auto bits = pocsag::TransmissionBits(sent);
        bits.resize(bits.size() - static_cast<std::size_t>(c.cutBits));
        const auto samples =
            pocsag::RenderU8(bits, {.sampleRate = kRate, .amplitude = 60, .tailSamples = 0});
        const auto pages = Decode(samples);
        ASSERT_EQ(pages.size(), 1u);
        if (c.marked) {
            EXPECT_NE(pages[0].find(kDamagedMark), std::string::npos) << pages[0];
        } else {
            EXPECT_EQ(pages[0], ExpectedPageLine(kPages[0]));
        }
        EXPECT_TRUE(Decode(samples, kClassic).empty());
    }
}

TEST_F(EnhancedTest, WaveFileIsDecodedToItsLastSampleByTheEnhancedDecoderOnly) {
    std::vector<std::uint32_t> words = pocsag::Batches({kPages[0]});
    while (words.back() == pocsag::kIdle) words.pop_back();
    const auto levels = pocsag::RenderLevels(
        pocsag::TransmissionBits(words), {.sampleRate = kRate, .amplitude = 60, .tailSamples = 0});
    TempDir dir;
    const wave::Format format{.sampleRate = kRate, .bitsPerSample = 16};
    wave::WriteFile(dir / "end.wav", wave::File(format, wave::EncodeLevels(format, {levels})));
    // The file stops right after the page's last codeword, so the page comes marked: its end
    // was never seen.
    std::string marked = ExpectedPageLine(kPages[0]);
    marked.insert(marked.find("  Data:"), "  " + std::string(kDamagedMark));
    for (const auto& [mode, expected] : {std::pair{kEnhanced, std::vector<std::string>{marked}},
                                         std::pair{kClassic, std::vector<std::string>{}}}) {
        Start(mode);
        ASSERT_FALSE(DecodeWaveFile(decoder, dir / "end.wav"));
        EXPECT_EQ(PagesInView(view.lines), expected);
    }
}

TEST_F(EnhancedTest, MixedRatesGiveEachPageOnceAtItsOwnRate) {
    const std::vector<std::pair<Page, int>> sent = {
        {{.ric = 512512, .coding = Coding::Alphanumeric, .text = "Sent at 512"}, 512},
        {{.ric = 120012, .coding = Coding::Numeric, .text = "1200"}, 1200},
        {{.ric = 240024, .coding = Coding::Alphanumeric, .text = "Sent at 2400 bit/s"}, 2400},
        {{.ric = 512513, .coding = Coding::Alphanumeric, .text = "512 again"}, 512},
    };
    std::vector<std::uint8_t> samples;
    std::vector<std::string> expected;
    for (const auto& [page, baud] : sent) {
        const auto part = pocsag::TransmitU8({page}, {.sampleRate = kRate,
                                                      .bitRate = static_cast<double>(baud),
                                                      .amplitude = 60,
                                                      .noiseSigma = 4,
                                                      .seed = static_cast<std::uint32_t>(baud),
                                                      .leadSamples = kRate / 2,
                                                      .tailSamples = kRate / 2});
        samples.insert(samples.end(), part.begin(), part.end());
        expected.push_back(ExpectedPageLine(page));
    }
    EXPECT_EQ(Decode(samples), expected);
    // The reception line above each page gives its own rate.
    std::vector<std::string> rates;
    for (std::size_t i = 0; i + 1 < view.lines.size(); ++i) {
        if (view.lines[i + 1].find("  RIC=") != std::string::npos) rates.push_back(view.lines[i]);
    }
    const std::string stamp = FixedClock().FormatTimestamp();
    EXPECT_EQ(rates, (std::vector<std::string>{stamp + " 512 Bps", stamp + " 1200 Bps",
                                               stamp + " 2400 Bps", stamp + " 512 Bps"}));
}

// A first-order high-pass as an AC-coupled sound card input has.
std::vector<std::uint8_t> HighPassed(const std::vector<double>& levels, double corner) {
    const double a = 1 / (1 + 2 * M_PI * corner / kRate);
    std::vector<std::uint8_t> samples;
    double previousIn = 0;
    double out = 0;
    for (double level : levels) {
        out = a * (out + level - previousIn);
        previousIn = level;
        samples.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(128 + out), 0L, 255L)));
    }
    return samples;
}

TEST_F(EnhancedTest, AcCoupledInputLosesNoPage) {
    std::vector<std::string> expected = {
        ExpectedPageLine(kPages[0]), "Tone only  RIC=671968  Data: ", ExpectedPageLine(kPages[2])};
    for (const auto& [baud, corner] : {std::pair{512, 20.0}, {512, 100.0}, {1200, 100.0}}) {
        SCOPED_TRACE(testing::Message() << baud << " bit/s, " << corner << " Hz");
        const auto levels = pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(kPages)),
                                                 {.sampleRate = kRate,
                                                  .bitRate = static_cast<double>(baud),
                                                  .amplitude = 50,
                                                  .noiseSigma = 3,
                                                  .seed = 5,
                                                  .leadSamples = kRate / 4,
                                                  .tailSamples = kRate / 2});
        EXPECT_EQ(Decode(HighPassed(levels, corner)), expected);
    }
}

TEST_F(EnhancedTest, TransmissionAfterAQuietPauseIsFoundFromItsFirstPage) {
    // A quiet receiver between two transmissions, as a squelched or idle channel gives: the second
    // transmission's first page must not be lost while the receiver relearns, on a DC-coupled
    // input and on an AC-coupled one.
    const std::vector<Page> first = {
        {.ric = 882563, .coding = Coding::Numeric, .text = "84729509"}};
    const std::vector<Page> second = {
        {.ric = 1173099, .coding = Coding::Numeric, .text = "347345770"},
        {.ric = 57656, .coding = Coding::Alphanumeric, .text = "After the pause"}};
    const std::vector<std::string> expected = {
        ExpectedPageLine(first[0]), ExpectedPageLine(second[0]), ExpectedPageLine(second[1])};
    for (const auto& [baud, corner] :
         {std::pair{512, 0.0}, {512, 20.0}, {512, 100.0}, {1200, 0.0}, {1200, 100.0}}) {
        SCOPED_TRACE(testing::Message() << baud << " bit/s, " << corner << " Hz");
        std::vector<double> levels;
        for (const auto& [pages, seed] : {std::pair{first, 1U}, {second, 2U}}) {
            const auto transmission =
                pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)),
                                     {.sampleRate = kRate,
                                      .bitRate = static_cast<double>(baud),
                                      .amplitude = 60,
                                      .noiseSigma = 2,
                                      .seed = seed,
                                      .lowpassAlpha = 0.35,
                                      .leadSamples = 4 * kRate,
                                      .tailSamples = kRate / 4});
            levels.insert(levels.end(), transmission.begin(), transmission.end());
        }
        std::vector<std::uint8_t> samples;
        if (corner > 0) {
            samples = HighPassed(levels, corner);
        } else {
            for (double level : levels)
                samples.push_back(static_cast<std::uint8_t>(std::lround(128 + level)));
        }
        EXPECT_EQ(Decode(samples, {true, true, baud}), expected);
    }
}

TEST_F(EnhancedTest, NoiseAndNoisyIdleBatchesGiveNoPageUnderAnyOptions) {
    const auto noise =
        pocsag::RenderU8(std::vector<std::uint8_t>(512 * 30, 0),
                         {.sampleRate = kRate, .amplitude = 0, .noiseSigma = 25, .seed = 3});
    std::vector<std::uint32_t> idle;
    for (int batch = 0; batch < 30; ++batch) {
        idle.push_back(pocsag::kSync);
        idle.insert(idle.end(), 16, pocsag::kIdle);
    }
    const auto idleSamples =
        pocsag::RenderU8(pocsag::TransmissionBits(idle),
                         {.sampleRate = kRate, .amplitude = 20, .noiseSigma = 20, .seed = 4});
    for (int baud : {512, 1200, 2400, DecoderOptions::kBaudAuto}) {
        for (bool correct : {false, true}) {
            for (bool robust : {false, true}) {
                const Mode mode{correct, robust, baud};
                if (!correct && !robust && baud == 512)
                    continue;  // the classic decoder checks parity only
                SCOPED_TRACE(testing::Message() << correct << robust << baud);
                EXPECT_TRUE(Decode(noise, mode).empty());
                EXPECT_TRUE(Decode(idleSamples, mode).empty());
            }
        }
    }
}

}  // namespace
