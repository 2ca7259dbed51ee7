// The enhanced decoder on quiet inputs and at every phase of the bit clock: every recording in
// tests/data/recordings copied at -60 dBFS (16-bit, 24-bit and float) gives the pages the original
// gives, and every recording started 0 to one bit of samples late gives them too; a quiet
// synthetic transmission of twenty pages loses none at any start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/heard_samples.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

// Every recording kept, by its path under the recordings folder.
const std::vector<std::string> kRecordings = {
    "bch-reference/pocsag_1bit_1200_s16_22050.wav",
    "bch-reference/pocsag_2bit_1200_s16_22050.wav",
    "bch-reference/pocsag_clean_1200_s16_22050.wav",
    "bch-reference/pocsag_inv_1bit_1200_s16_22050.wav",
    "bch-reference/pocsag_inv_2bit_1200_s16_22050.wav",
    "bch-reference/pocsag_inv_clean_1200_s16_22050.wav",
    "gen-ng/p1200_alpha_s16_22050.wav",
    "gen-ng/p2400_alpha_s16_22050.wav",
    "gen-ng/p512_alpha_u8_11025.wav",
    "gen-ng/p512_alpha_u8_22050.wav",
    "gen-ng/p512_err2_u8_11025.wav",
    "gen-ng/p512_inv_u8_11025.wav",
    "gen-ng/p512_num_u8_11025.wav",
    "libpocsag/pocsag_1200baud_48000hz.wav",
    "libpocsag/pocsag_2400baud_48000hz.wav",
    "libpocsag/pocsag_512baud_16000hz.wav",
    "libpocsag/pocsag_512baud_48000hz.wav",
    "libpocsag/pocsag_512baud_8000hz.wav",
    "pocsag-tool/example_1200_s16_48000_datasize0.wav",
    "real/pocsag1200_offair.flac",
    "real/pocsag1200_offair_s16_22050.wav",
    "real/pocsag2400_offair.flac",
    "real/pocsag2400_offair_s16_22050.wav",
    "real/pocsag512_offair.flac",
    "real/pocsag512_offair_s16_22050.wav",
    "real/pocsag512_offair_u8_11025.wav",
};

std::filesystem::path Folder() {
    const char* folder = std::getenv("PELORAND_SAMPLES");
    return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

std::string TestName(std::string name) {
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// The decoder as pelorand-cli --enhanced runs it.
class EnhancedDecoding {
  public:
    EnhancedDecoding() {
        harness_.options.correct = true;
        harness_.options.robust = true;
        harness_.options.baud = DecoderOptions::kBaudAuto;
    }
    std::vector<std::string> File(const std::filesystem::path& path) {
        Start();
        const auto failure = DecodeWaveFile(harness_.decoder, path);
        EXPECT_FALSE(failure) << *failure;
        return PagesInView(harness_.view.lines);
    }
    std::vector<std::string> From(const HeardSamples& samples, std::size_t start) {
        Start();
        FeedFrom(harness_.decoder, samples, start);
        return PagesInView(harness_.view.lines);
    }
    // The bit rate of the pages of the last run (0 when none); a recording carries one.
    std::int32_t bitRate() const {
        return harness_.pages.empty() ? 0 : harness_.pages.front().bitRate;
    }

  private:
    void Start() {
        harness_.view.lines.clear();
        harness_.pages.clear();
        harness_.ResetForRun();
    }
    DecoderHarness harness_;
};

// The classic decoder reads the 8-bit samples alone, so the sources need not make the full ones
// for it; every other decoder reads them.
TEST(QuietInputs, OnlyTheCheckedDecodersReadTheFullSamples) {
    struct Case {
        bool correct, robust;
        int baud;
        bool reads;
    };
    DecoderHarness harness;
    for (const Case c : {Case{false, false, 512, false}, Case{true, false, 512, true},
                         Case{false, true, 512, true}, Case{false, false, 1200, true},
                         Case{true, true, DecoderOptions::kBaudAuto, true}}) {
        harness.options.correct = c.correct;
        harness.options.robust = c.robust;
        harness.options.baud = c.baud;
        harness.ResetForRun();
        EXPECT_EQ(harness.decoder.readsFullSamples(), c.reads)
            << c.correct << " " << c.robust << " " << c.baud;
    }
}

TEST(QuietInputs, EveryRecordingHasItsRow) {
    ASSERT_FALSE(Folder().empty()) << "PELORAND_SAMPLES names no folder";
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder())) {
        const auto extension = entry.path().extension();
        if (extension == ".wav" || extension == ".flac") {
            found.insert(std::filesystem::relative(entry.path(), Folder()).generic_string());
        }
    }
    EXPECT_EQ(found, std::set<std::string>(kRecordings.begin(), kRecordings.end()));
}

class RecordingTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        path_ = Folder() / GetParam();
        ASSERT_TRUE(std::filesystem::exists(path_)) << path_ << " is missing";
        original_ = decoding_.File(path_);
        bitRate_ = decoding_.bitRate();
        // Every recording carries at least one page for the enhanced decoder.
        ASSERT_FALSE(original_.empty());
        std::optional<std::string> failure;
        samples_ = HearFile(path_, failure);
        ASSERT_FALSE(failure) << *failure;
    }

    std::filesystem::path path_;
    EnhancedDecoding decoding_;
    std::vector<std::string> original_;
    std::int32_t bitRate_ = 0;
    HeardSamples samples_;
    TempDir dir_;
};

// Copies whose loudest sample lies at -60 dBFS: 32 steps of a 16-bit file, which the 8-bit
// samples see as silence.
TEST_P(RecordingTest, QuietCopyDecodesAsTheOriginal) {
    struct Copy {
        const char* name;
        wave::Format format;
        // Off the centre line by this much, in 16-bit steps: a sound card's small DC offset,
        // which leaves the 8-bit samples all on one value.
        double offset = 0;
    };
    const Copy copies[] = {
        {"16-bit", {.sampleRate = 0, .bitsPerSample = 16}},
        {"24-bit", {.sampleRate = 0, .bitsPerSample = 24}},
        {"float", {.formatTag = wave::kFloat, .sampleRate = 0, .bitsPerSample = 32}},
        {"16-bit off centre", {.sampleRate = 0, .bitsPerSample = 16}, 100},
    };
    for (Copy copy : copies) {
        SCOPED_TRACE(copy.name);
        std::vector<double> levels = LevelsAtPeak(samples_, -60);
        for (double& level : levels) level += copy.offset / 256;
        copy.format.sampleRate = static_cast<std::uint32_t>(samples_.sampleRate);
        const std::filesystem::path quiet = dir_ / "quiet.wav";
        wave::WriteFile(quiet, wave::File(copy.format, wave::EncodeLevels(copy.format, {levels})));
        EXPECT_EQ(decoding_.File(quiet), original_);
    }
}

// Started 0, 1, ... samples late, up to a whole bit: the bit clock met at every phase.
TEST_P(RecordingTest, EveryStartOverABitGivesThePages) {
    ASSERT_GT(bitRate_, 0);
    const auto samplesPerBit =
        static_cast<std::size_t>(std::ceil(static_cast<double>(samples_.sampleRate) / bitRate_));
    std::vector<std::size_t> differing;
    for (std::size_t start = 0; start <= samplesPerBit; ++start) {
        const std::vector<std::string> pages = decoding_.From(samples_, start);
        EXPECT_EQ(pages, original_) << "started " << start << " samples late";
        if (pages != original_) differing.push_back(start);
    }
    EXPECT_TRUE(differing.empty())
        << differing.size() << " of " << samplesPerBit + 1 << " starts differ";
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return TestName(info.param); });

// Twenty pages, 16-bit with the signal peaking at -46 dBFS (about 165 of 32768) and no noise:
// the 8-bit samples hold one to three levels of it. Every page at every start over a bit.
struct QuietSynthetic {
    std::int32_t bitRate;
    std::uint32_t sampleRate;
};

class QuietSyntheticTest : public ::testing::TestWithParam<QuietSynthetic> {};

TEST_P(QuietSyntheticTest, TwentyPagesAtEveryStart) {
    const QuietSynthetic rates = GetParam();
    std::vector<pocsag::Page> sent;
    for (std::uint32_t i = 0; i < 20; ++i) {
        sent.push_back(
            {.ric = 1000 + 37 * i,
             .coding = i % 4 == 3 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
             .text = i % 4 == 3 ? "0123" + std::to_string(i) : "Quiet page " + std::to_string(i)});
    }
    const pocsag::RenderOptions render{.sampleRate = static_cast<double>(rates.sampleRate),
                                       .bitRate = static_cast<double>(rates.bitRate),
                                       .amplitude = 128 * std::pow(10.0, -46.0 / 20),
                                       .leadSamples = 300,
                                       .tailSamples = 300};
    const std::vector<double> levels =
        pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(sent)), render);
    const wave::Format format{.sampleRate = rates.sampleRate, .bitsPerSample = 16};
    TempDir dir;
    const std::filesystem::path path = dir / "quiet.wav";
    wave::WriteFile(path, wave::File(format, wave::EncodeLevels(format, {levels})));
    std::optional<std::string> failure;
    const HeardSamples samples = HearFile(path, failure);
    ASSERT_FALSE(failure) << *failure;

    std::vector<std::string> expected;
    for (const pocsag::Page& page : sent) expected.push_back(ExpectedPageLine(page));
    EnhancedDecoding decoding;
    const std::size_t samplesPerBit = (rates.sampleRate + rates.bitRate - 1) / rates.bitRate;
    for (std::size_t start = 0; start <= samplesPerBit; ++start) {
        EXPECT_EQ(decoding.From(samples, start), expected)
            << "started " << start << " samples late";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, QuietSyntheticTest,
                         ::testing::Values(QuietSynthetic{512, 11025}, QuietSynthetic{512, 22050},
                                           QuietSynthetic{1200, 22050}, QuietSynthetic{2400, 22050},
                                           QuietSynthetic{2400, 48000}),
                         [](const auto& info) {
                             return std::to_string(info.param.bitRate) + "_at_" +
                                    std::to_string(info.param.sampleRate);
                         });

}  // namespace
